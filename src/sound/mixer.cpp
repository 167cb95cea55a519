// Sample synthesis of the four channels at 44100 Hz and their stereo mix.
#include <algorithm>
#include <cstring>

#include "core/io.hpp"
#include "core/mem.hpp"
#include "sound/sound.hpp"

namespace {

// Rows: duty code (NRx1 bits 6-7); columns: the eight steps of one cycle.
constexpr std::array<std::array<uint8_t, 8>, 4> sound_duty_table = {{
    {1, 0, 0, 0, 0, 0, 0, 0},  // 12.5 %
    {1, 1, 0, 0, 0, 0, 0, 0},  // 25 %
    {1, 1, 1, 1, 0, 0, 0, 0},  // 50 %
    {1, 1, 1, 1, 1, 1, 0, 0},  // 75 %
}};

// Register bits, by register offset within a channel.
constexpr uint8_t sweep_shift_mask = 0x07;     // NR10
constexpr uint8_t sweep_decrease = 0x08;       // NR10
constexpr uint8_t envelope_increase = 0x08;    // NRx2, NR42
constexpr uint8_t frequency_high_mask = 0x07;  // NRx4, NR34
constexpr uint8_t length_enable = 0x40;        // NRx4, NR34, NR44
constexpr uint8_t wave_dac_on = 0x80;          // NR30
constexpr uint8_t noise_short_mode = 0x08;     // NR43
constexpr uint8_t master_on = 0x80;            // NR52

constexpr uint8_t io_nr50 = 0x24;
constexpr uint8_t io_nr51 = 0x25;

constexpr int sample_unit = 512;  // one volume step of a channel sample
constexpr uint32_t max_frequency_value = 2047;
constexpr uint16_t max_volume = 15;
// Tones at or above half the output rate would only alias into an audible whine.
constexpr uint32_t nyquist_hz = sound_sample_rate / 2;
// Frames rendered per pass; the callback asks for this many, so one pass is the usual case.
constexpr int chunk_frames = 1024;

// Phase increment (16.16) per output sample and whether the tone can be carried at all.
struct tone_rate {
  uint32_t step;
  int gain;  // 1 audible, 0 silenced
};

constexpr tone_rate rate_for(uint32_t frequency_hz, uint32_t steps_per_cycle) {
  if (frequency_hz >= nyquist_hz) return {0, 0};
  const uint64_t step = (uint64_t{frequency_hz} << 16) / sound_sample_rate;
  return {static_cast<uint32_t>(steps_per_cycle * step), 1};
}

constexpr tone_rate square_rate(uint32_t x) { return rate_for(131072 / (2048 - x), 8); }
constexpr tone_rate wave_rate(uint32_t x) { return rate_for(65536 / (2048 - x), 32); }

static_assert(square_rate(1792).step == 6080);
static_assert(square_rate(2042).gain == 1 && square_rate(2043).gain == 0);
static_assert(wave_rate(2045).gain == 1 && wave_rate(2046).gain == 0);

uint32_t frequency_value(const uint8_t* regs) {
  return ((regs[4] & frequency_high_mask) << 8) | regs[3];
}

uint8_t envelope_step(uint8_t volume, uint8_t nrx2) {
  if (nrx2 & envelope_increase) return volume < max_volume ? volume + 1 : volume;
  return volume > 0 ? volume - 1 : volume;
}

void sound_render_square(tone_channel* channel, int16_t* out, int n) {
  // A copy, as the 16-bit sample stores might otherwise alias its 16-bit counters.
  tone_channel ch = *channel;
  uint32_t x = frequency_value(ch.regs);
  tone_rate rate = square_rate(x);
  for (int i = 0; i < n; ++i) {
    if (ch.length_count >= ch.length) {
      out[i] = 0;
      continue;
    }
    const uint8_t v = ch.volume;
    const int high = sound_duty_table[ch.regs[1] >> 6][(ch.phase >> 16) & 7];
    out[i] = static_cast<int16_t>(v * sample_unit * high * rate.gain);
    ++ch.length_count;
    ch.phase += rate.step;
    if (ch.length_count == ch.length && !(ch.regs[4] & length_enable)) ch.length_count = 0;
    if (ch.env_period != 0 && ++ch.env_count == ch.env_period) {
      ch.volume = envelope_step(v, ch.regs[2]);
      ch.env_count = 0;
    }
    if (ch.sweep_period != 0 && ++ch.sweep_count > ch.sweep_period) [[unlikely]] {
      const uint8_t nr10 = ch.regs[0];
      const uint32_t d = x >> (nr10 & sweep_shift_mask);
      x = (nr10 & sweep_decrease) ? x - std::min(x, d) : std::min(x + d, max_frequency_value);
      ch.regs[3] = static_cast<uint8_t>(x & 0xFF);
      ch.regs[4] = static_cast<uint8_t>((ch.regs[4] & ~frequency_high_mask) | (x >> 8));
      ch.sweep_count = 0;
      rate = square_rate(x);
    }
  }
  *channel = ch;
}

void render_wave(int16_t* out, int n) {
  wave_channel& ch = wave_ch;
  const tone_rate rate = wave_rate(frequency_value(ch.regs));
  const int level = (ch.regs[2] >> 5) & 3;
  // Level 1 is full, 2 half, 3 a quarter; level 0 or the DAC off keeps the channel silent.
  const int shift = level ? level - 1 : 0;
  const int gain = (ch.regs[0] & wave_dac_on) && level ? rate.gain : 0;
  for (int i = 0; i < n; ++i) {
    if (ch.length_count >= ch.length) {
      out[i] = 0;
      continue;
    }
    const uint32_t p = (ch.phase >> 16) & 31;
    const uint8_t byte = mem_io[io_wave_ram + (p >> 1)];
    const int nibble = (p & 1) ? byte & 0x0F : byte >> 4;
    out[i] = static_cast<int16_t>(((nibble * sample_unit) >> shift) * gain);
    ++ch.length_count;
    ch.phase += rate.step;
    if (ch.length_count == ch.length && !(ch.regs[4] & length_enable)) ch.length_count = 0;
  }
}

void render_noise(int16_t* out, int n) {
  noise_channel& ch = noise_ch;
  const uint8_t nr43 = ch.regs[2];
  const uint32_t r = nr43 & 7;
  const uint32_t s = nr43 >> 4;
  const uint32_t clock_hz = r ? (524288 / r) / (2u << s) : 1048576 >> (s + 1);
  const uint64_t f = std::min<uint32_t>(clock_hz, 65535);
  const uint32_t step = static_cast<uint32_t>((f << 16) / sound_sample_rate);
  const uint32_t mask = (nr43 & noise_short_mode) ? 127 : sound_noise_bits - 1;
  for (int i = 0; i < n; ++i) {
    if (ch.length_count >= ch.length) {
      out[i] = 0;
      continue;
    }
    const uint32_t bit_index = (ch.position >> 16) & mask;
    const int bit = (ch.noise_table[bit_index >> 3] >> (bit_index & 7)) & 1;
    const uint8_t v = ch.volume;
    out[i] = static_cast<int16_t>(v * sample_unit * bit);
    ch.position += step;
    if (ch.env_period != 0 && ++ch.env_count == ch.env_period) {
      ch.volume = envelope_step(v, ch.regs[1]);
      ch.env_count = 0;
    }
    ++ch.length_count;
    if (ch.length_count == ch.length && !(ch.regs[3] & length_enable)) ch.length_count = 0;
  }
}

int16_t clamp_sample(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, -32768, 32767));
}

// Renders up to chunk_frames frames. Within one sound_render call the lock keeps every
// register fixed except the sweep's write-back, so consecutive passes continue exactly as one.
void render_pass(int16_t* block, int frames) {
  std::array<std::array<int16_t, chunk_frames>, 4> channel;
  sound_render_square(&tone_ch[0], channel[0].data(), frames);
  sound_render_square(&tone_ch[1], channel[1].data(), frames);
  render_wave(channel[2].data(), frames);
  render_noise(channel[3].data(), frames);

  const uint8_t nr51 = mem_io[io_nr51];
  std::array<int32_t, 4> to_left{}, to_right{};
  for (int c = 0; c < 4; ++c) {
    to_left[c] = (nr51 >> (4 + c)) & 1;
    to_right[c] = (nr51 >> c) & 1;
  }
  for (int i = 0; i < frames; ++i) {
    int32_t left = 0, right = 0;
    for (int c = 0; c < 4; ++c) {
      left += channel[c][i] * to_left[c];
      right += channel[c][i] * to_right[c];
    }
    const uint8_t nr50 = mem_io[io_nr50];
    block[2 * i] = clamp_sample((left * ((nr50 >> 4) & 7)) >> 3);
    block[2 * i + 1] = clamp_sample((right * (nr50 & 7)) >> 3);
  }
}

struct sound_guard {
  sound_guard() { sound_lock(); }
  ~sound_guard() { sound_unlock(); }
  sound_guard(const sound_guard&) = delete;
  sound_guard& operator=(const sound_guard&) = delete;
};

}  // namespace

void sound_render(int16_t* block, int frames) {
  if (frames <= 0) return;
  const sound_guard guard;
  if (!(mem_io[io_nr52] & master_on)) {
    std::memset(block, 0, 4 * static_cast<size_t>(frames));
    return;
  }
  for (int done = 0; done < frames; done += chunk_frames)
    render_pass(block + 2 * done, std::min(chunk_frames, frames - done));
}
