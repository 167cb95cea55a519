/*
 * Streams 16-bit stereo samples to a WAV file whose length is unknown until the end. Opening
 * writes a header for zero frames to reserve its 44 bytes, appending adds samples and counts
 * frames, and closing rewrites the header in place with the final count.
 */
#include "headless/wav_writer.hpp"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t sample_rate = 44100;
constexpr uint16_t channels = 2;
constexpr uint16_t bytes_per_frame = 4;

// Stores the low byte first on any host, as WAV requires.
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, static_cast<uint16_t>(v));
  put16(p + 2, static_cast<uint16_t>(v >> 16));
}

std::array<uint8_t, 44> header(uint32_t frames) {
  std::array<uint8_t, 44> h{'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W', 'A', 'V', 'E', 'f', 'm', 't',
                            ' ', 0,   0,   0,   0, 0, 0,   0,   0,   0,   0,   0,   0,   0,   0,
                            0,   0,   0,   0,   0, 0, 'd', 'a', 't', 'a', 0,   0,   0,   0};
  const uint32_t data_bytes = frames * bytes_per_frame;
  // The RIFF size omits the first 8 bytes: 44100 frames give 176400 data bytes and 176436 here.
  put32(&h[4], 36 + data_bytes);
  put32(&h[16], 16);
  put16(&h[20], 1);  // PCM
  put16(&h[22], channels);
  put32(&h[24], sample_rate);
  put32(&h[28], sample_rate * bytes_per_frame);
  put16(&h[32], bytes_per_frame);
  put16(&h[34], 16);
  put32(&h[40], data_bytes);
  return h;
}

}  // namespace

int wav_open(wav_writer* wav, const char* path) {
  wav->file = std::fopen(path, "wb");
  wav->frames = 0;
  if (!wav->file) return 0;
  const auto h = header(0);
  // If this write fails the file is still open, so wav_close is still needed.
  return std::fwrite(h.data(), 1, h.size(), wav->file) == h.size() ? 1 : 0;
}

int wav_append(wav_writer* wav, const int16_t* samples, int frames) {
  if (!wav->file || frames <= 0) return wav->file ? 1 : 0;
  std::array<uint8_t, 4096> bytes;
  int done = 0;
  while (done < frames) {
    // At most 1024 frames fit the buffer, so 2500 go out as 1024, 1024 and 452.
    const int chunk = std::min(frames - done, static_cast<int>(bytes.size() / bytes_per_frame));
    for (int i = 0; i < 2 * chunk; ++i)
      put16(&bytes[2 * i], static_cast<uint16_t>(samples[2 * done + i]));
    if (std::fwrite(bytes.data(), bytes_per_frame, chunk, wav->file) != static_cast<size_t>(chunk))
      return 0;
    done += chunk;
  }
  wav->frames += static_cast<uint32_t>(frames);
  return 1;
}

int wav_close(wav_writer* wav) {
  if (!wav->file) return 0;
  const auto h = header(wav->frames);
  int ok = std::fseek(wav->file, 0, SEEK_SET) == 0 &&
           std::fwrite(h.data(), 1, h.size(), wav->file) == h.size();
  // fclose comes first in the expression so the file is closed even after a failed rewrite.
  ok = (std::fclose(wav->file) == 0) && ok;
  wav->file = nullptr;
  return ok ? 1 : 0;
}
