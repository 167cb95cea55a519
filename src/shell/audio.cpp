#include "shell/audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/emu.hpp"
#include "shell/audio_queue.hpp"
#include "sound/sound.hpp"

namespace {

constexpr int audio_frequency = static_cast<int>(sound_sample_rate);
constexpr Uint8 audio_channels = 2;
constexpr int bytes_per_frame = 4;  // two 16-bit channels
constexpr int smallest_buffer = 256, largest_buffer = 2048;
constexpr int close_wait_ms = 200;

audio_queue queue;
bool device_open = false;
std::atomic<int> volume{256};
std::atomic<bool> stopping{false};

// What the rate control saw, for sound_report.
struct queue_figures {
  int pushes = 0;
  long dropped = 0;  // stereo frames that found the queue full
  int lowest_fill = 1 << 30, highest_fill = 0;
  int32_t lowest_trim = 1 << 30, highest_trim = -(1 << 30);
} figures;
constexpr int settle_pushes = 600;  // the first 10 s are left out of the figures

// Runs on SDL's audio thread: only copies out of the queue.
void sound_callback(void*, Uint8* stream, int len) {
  queue.pop(reinterpret_cast<int16_t*>(stream), len / bytes_per_frame,
            volume.load(std::memory_order_relaxed), stopping.load(std::memory_order_relaxed));
}

// The device buffer: the largest power of two frames within a quarter of the latency.
int buffer_frames(int latency_frames) {
  int frames = smallest_buffer;
  while (frames * 2 <= latency_frames / 4 && frames * 2 <= largest_buffer) frames *= 2;
  return frames;
}

// SDL's disk and dummy drivers have no clock of their own: they wait a buffer's time in whole
// milliseconds, so 512-frame buffers (11 ms for 11.6) go 5 % fast and run the queue dry about
// once a second. 2048-frame ones (46 ms for 46.4) stay within the rate trim's reach, and a
// recording then holds every sample in order; the latency does not matter there.
constexpr int clockless_driver_frames = 2048;

bool clockless_driver() {
  char name[32] = "";
  if (!SDL_AudioDriverName(name, sizeof name)) return false;
  return std::strcmp(name, "disk") == 0 || std::strcmp(name, "dummy") == 0;
}

}  // namespace

bool sound_driver_init(int latency_ms) {
  SDL_InitSubSystem(SDL_INIT_AUDIO);
  int latency_frames = audio_frequency * latency_ms / 1000;
  int device_frames = buffer_frames(latency_frames);
  if (clockless_driver()) {
    device_frames = clockless_driver_frames;
    latency_frames = std::max(latency_frames, 3 * clockless_driver_frames);
  }
  queue.set_target(latency_frames > device_frames ? latency_frames - device_frames : 1);

  SDL_AudioSpec wanted{};
  wanted.freq = audio_frequency;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = audio_channels;
  wanted.samples = static_cast<Uint16>(device_frames);
  wanted.callback = sound_callback;
  wanted.userdata = nullptr;
  // No SDL_AudioSpec for a granted format: SDL then converts to whatever the device takes, so
  // the callback always sees this format.
  if (SDL_OpenAudio(&wanted, nullptr) != 0) {
    std::fprintf(stderr, "Unable to init audio: %s.\n", SDL_GetError());
    return false;
  }
  std::fprintf(stderr, "specs.freq = %i\nspecs.format=%i\nspecs.channels=%i\nspecs.samples=%i\n",
               wanted.freq, wanted.format, wanted.channels, wanted.samples);
  device_open = true;
  SDL_PauseAudio(0);
  return true;
}

bool sound_open() { return device_open; }

void sound_pause(bool paused) { stopping.store(paused, std::memory_order_relaxed); }

void sound_queue_frame(const int16_t* samples, int frames) {
  // A frame without sound (paused, fast forward) says nothing about the device's pace.
  if (!device_open || frames <= 0) return;
  figures.dropped += frames - queue.push(samples, frames);
  const int32_t trim = queue.rate_trim_ppm();
  emu_set_audio_rate_trim(trim);
  if (++figures.pushes > settle_pushes) {
    figures.lowest_fill = std::min(figures.lowest_fill, queue.fill());
    figures.highest_fill = std::max(figures.highest_fill, queue.fill());
    figures.lowest_trim = std::min(figures.lowest_trim, trim);
    figures.highest_trim = std::max(figures.highest_trim, trim);
  }
}

void sound_report(FILE* out) {
  if (!device_open) return;
  if (figures.pushes <= settle_pushes) {
    std::fprintf(out,
                 "audio: target %d frames; %d underruns, %ld samples dropped in %d frames (under 10 s: "
                 "no fill figures)\n",
                 queue.target(), queue.underruns(), figures.dropped, figures.pushes);
    return;
  }
  std::fprintf(out,
               "audio: target %d frames; after 10 s, fill %d to %d, trim %d to %d ppm; "
               "%d underruns, %ld samples dropped in %d frames\n",
               queue.target(), figures.lowest_fill, figures.highest_fill, figures.lowest_trim,
               figures.highest_trim, queue.underruns(), figures.dropped, figures.pushes);
}

void sound_set_volume(int percent) {
  percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  volume.store(percent * 256 / 100, std::memory_order_relaxed);
}

void sound_driver_close() {
  if (!device_open) return;
  stopping.store(true, std::memory_order_relaxed);
  for (int waited = 0; waited < close_wait_ms && !queue.silent(); ++waited) {
    const timespec ms{0, 1000000};
    nanosleep(&ms, nullptr);
  }
  SDL_CloseAudio();
  device_open = false;
}
