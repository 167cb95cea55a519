// Sample synthesis of the four channels at 44100 Hz and their stereo mix.
//
// A channel's sample holds still between its events (a duty edge, a wave or noise step, an
// envelope, sweep or length step), so each channel is rendered as the list of its level changes,
// with its counters advanced a whole stretch at a time, and the mix is worked out once for each
// stretch in which no channel changes and written out whole.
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

// Each row is high from step 0 up to its count of high steps and low after it, so a cycle has
// two edges: at that count and at its end.
constexpr std::array<uint32_t, 4> duty_high_steps() {
  std::array<uint32_t, 4> high{};
  for (size_t duty = 0; duty < 4; ++duty)
    for (uint8_t v : sound_duty_table[duty]) high[duty] += v;
  return high;
}
constexpr std::array<uint32_t, 4> sound_duty_high_steps = duty_high_steps();
constexpr bool duty_rows_high_then_low() {
  for (size_t duty = 0; duty < 4; ++duty)
    for (size_t step = 0; step < 8; ++step)
      if (sound_duty_table[duty][step] != (step < sound_duty_high_steps[duty])) return false;
  return true;
}
static_assert(duty_rows_high_then_low());

constexpr uint32_t duty_cycle_length = 8u << 16;  // one cycle of phase, 16.16
constexpr uint32_t wave_step_length = 1u << 16;   // one wave sample or noise bit of phase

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

// Samples until a 16-bit counter stepped as ++count == period fires (at least 1).
uint32_t samples_until_equal(uint16_t count, uint16_t period) {
  return static_cast<uint16_t>(period - count - 1) + 1u;
}
// Samples until a 16-bit counter stepped as ++count > period fires (at least 1).
uint32_t samples_until_above(uint16_t count, uint16_t period) {
  if (count > period && count != 0xFFFF) return 1;
  return static_cast<uint16_t>(period - count) + 1u;
}
// Samples a phase moving by step per sample takes to cover distance (at least 1).
uint32_t samples_to_cover(uint32_t distance, uint32_t step) { return (distance + step - 1) / step; }

// From sample `at` of the pass on, the channel's sample is `level`.
struct level_change {
  uint16_t at;
  int16_t level;
};

// One channel's level changes in one pass: the first at sample 0, at most one per sample after
// it, then an end marker at the pass's length.
struct level_list {
  std::array<level_change, chunk_frames + 1> change;
  int count = 0;

  void note(int at, int level) {
    if (count > 0 && change[count - 1].level == level) return;
    change[count++] = {static_cast<uint16_t>(at), static_cast<int16_t>(level)};
  }
  void end(int frames) { change[count++] = {static_cast<uint16_t>(frames), 0}; }
};

void sound_render_square(tone_channel* channel, level_list* out, int n) {
  // A copy, so the counters stay in registers while the list is written.
  tone_channel ch = *channel;
  uint32_t x = frequency_value(ch.regs);
  tone_rate rate = square_rate(x);
  const uint32_t high_end = sound_duty_high_steps[ch.regs[1] >> 6] << 16;
  int pos = 0;
  while (pos < n && ch.length_count < ch.length) {
    const uint32_t cycle_pos = ch.phase & (duty_cycle_length - 1);
    const int high = sound_duty_table[ch.regs[1] >> 6][cycle_pos >> 16];
    out->note(pos, ch.volume * sample_unit * high * rate.gain);
    // The stretch ends at the first sample after which anything but the counters changes.
    uint32_t k = std::min<uint32_t>(n - pos, ch.length - ch.length_count);
    if (ch.volume != 0 && rate.gain != 0)
      k = std::min(k,
                   samples_to_cover((high ? high_end : duty_cycle_length) - cycle_pos, rate.step));
    if (ch.env_period != 0) k = std::min(k, samples_until_equal(ch.env_count, ch.env_period));
    if (ch.sweep_period != 0) k = std::min(k, samples_until_above(ch.sweep_count, ch.sweep_period));
    pos += k;
    ch.phase += k * rate.step;
    ch.length_count += k;
    if (ch.length_count == ch.length && !(ch.regs[4] & length_enable)) ch.length_count = 0;
    if (ch.env_period != 0) {
      ch.env_count += k;
      if (ch.env_count == ch.env_period) {
        ch.volume = envelope_step(ch.volume, ch.regs[2]);
        ch.env_count = 0;
      }
    }
    if (ch.sweep_period != 0) {
      ch.sweep_count += k;
      if (ch.sweep_count > ch.sweep_period) {
        const uint8_t nr10 = ch.regs[0];
        const uint32_t d = x >> (nr10 & sweep_shift_mask);
        x = (nr10 & sweep_decrease) ? x - std::min(x, d) : std::min(x + d, max_frequency_value);
        ch.regs[3] = static_cast<uint8_t>(x & 0xFF);
        ch.regs[4] = static_cast<uint8_t>((ch.regs[4] & ~frequency_high_mask) | (x >> 8));
        ch.sweep_count = 0;
        rate = square_rate(x);
      }
    }
  }
  if (pos < n) out->note(pos, 0);  // the length ran out
  out->end(n);
  *channel = ch;
}

void render_wave(level_list* out, int n) {
  wave_channel ch = wave_ch;
  const tone_rate rate = wave_rate(frequency_value(ch.regs));
  const int level = (ch.regs[2] >> 5) & 3;
  // Level 1 is full, 2 half, 3 a quarter; level 0 or the DAC off keeps the channel silent.
  const int shift = level ? level - 1 : 0;
  const int gain = (ch.regs[0] & wave_dac_on) && level ? rate.gain : 0;
  int pos = 0;
  while (pos < n && ch.length_count < ch.length) {
    const uint32_t p = (ch.phase >> 16) & 31;
    const uint8_t byte = mem_io[io_wave_ram + (p >> 1)];
    const int nibble = (p & 1) ? byte & 0x0F : byte >> 4;
    out->note(pos, ((nibble * sample_unit) >> shift) * gain);
    uint32_t k = std::min<uint32_t>(n - pos, ch.length - ch.length_count);
    if (gain != 0)
      k = std::min(
          k, samples_to_cover(wave_step_length - (ch.phase & (wave_step_length - 1)), rate.step));
    pos += k;
    ch.phase += k * rate.step;
    ch.length_count += k;
    if (ch.length_count == ch.length && !(ch.regs[4] & length_enable)) ch.length_count = 0;
  }
  if (pos < n) out->note(pos, 0);
  out->end(n);
  wave_ch = ch;
}

void render_noise(level_list* out, int n) {
  noise_channel& ch = noise_ch;
  const uint8_t nr43 = ch.regs[2];
  const uint32_t r = nr43 & 7;
  const uint32_t s = nr43 >> 4;
  const uint32_t clock_hz = r ? (524288 / r) / (2u << s) : 1048576 >> (s + 1);
  const uint64_t f = std::min<uint32_t>(clock_hz, 65535);
  const uint32_t step = static_cast<uint32_t>((f << 16) / sound_sample_rate);
  const uint32_t mask = (nr43 & noise_short_mode) ? 127 : sound_noise_bits - 1;
  uint32_t position = ch.position;
  uint8_t volume = ch.volume;
  uint16_t length_count = ch.length_count;
  uint16_t env_count = ch.env_count;
  const uint16_t length = ch.length;
  const uint16_t env_period = ch.env_period;
  int pos = 0;
  while (pos < n && length_count < length) {
    const uint32_t bit_index = (position >> 16) & mask;
    const int bit = (ch.noise_table[bit_index >> 3] >> (bit_index & 7)) & 1;
    out->note(pos, volume * sample_unit * bit);
    uint32_t k = std::min<uint32_t>(n - pos, length - length_count);
    if (volume != 0)
      k = std::min(k,
                   samples_to_cover(wave_step_length - (position & (wave_step_length - 1)), step));
    if (env_period != 0) k = std::min(k, samples_until_equal(env_count, env_period));
    pos += k;
    position += k * step;
    if (env_period != 0) {
      env_count += k;
      if (env_count == env_period) {
        volume = envelope_step(volume, ch.regs[1]);
        env_count = 0;
      }
    }
    length_count += k;
    if (length_count == length && !(ch.regs[3] & length_enable)) length_count = 0;
  }
  if (pos < n) out->note(pos, 0);
  out->end(n);
  ch.position = position;
  ch.volume = volume;
  ch.length_count = length_count;
  ch.env_count = env_count;
}

int16_t clamp_sample(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, -32768, 32767));
}

// Mixes the four channels' lists into block: one sum per stretch between changes.
void mix(int16_t* block, int frames, const std::array<level_list, 4>& channel) {
  const uint8_t nr51 = mem_io[io_nr51];
  const uint8_t nr50 = mem_io[io_nr50];
  const int32_t left_master = (nr50 >> 4) & 7;
  const int32_t right_master = nr50 & 7;
  std::array<int32_t, 4> to_left{}, to_right{}, level{};
  std::array<const level_change*, 4> next{};
  for (int c = 0; c < 4; ++c) {
    to_left[c] = (nr51 >> (4 + c)) & 1;
    to_right[c] = (nr51 >> c) & 1;
    next[c] = channel[c].change.data();
  }
  int pos = 0;
  while (pos < frames) {
    int end = frames;
    int32_t left = 0, right = 0;
    for (int c = 0; c < 4; ++c) {
      if (next[c]->at == pos) level[c] = (next[c]++)->level;
      end = std::min<int>(end, next[c]->at);
      left += level[c] * to_left[c];
      right += level[c] * to_right[c];
    }
    const int16_t left_sample = clamp_sample((left * left_master) >> 3);
    const int16_t right_sample = clamp_sample((right * right_master) >> 3);
    for (int i = pos; i < end; ++i) {
      block[2 * i] = left_sample;
      block[2 * i + 1] = right_sample;
    }
    pos = end;
  }
}

// Renders up to chunk_frames frames. Within one sound_render call the lock keeps every
// register fixed except the sweep's write-back, so consecutive passes continue exactly as one.
void render_pass(int16_t* block, int frames) {
  std::array<level_list, 4> channel;
  sound_render_square(&tone_ch[0], &channel[0], frames);
  sound_render_square(&tone_ch[1], &channel[1], frames);
  render_wave(&channel[2], frames);
  render_noise(&channel[3], frames);
  mix(block, frames, channel);
}

struct sound_guard {
  sound_guard() { sound_lock(); }
  ~sound_guard() { sound_unlock(); }
  sound_guard(const sound_guard&) = delete;
  sound_guard& operator=(const sound_guard&) = delete;
};

}  // namespace

// Not yet applied: the output runs at sound_sample_rate.
void sound_set_rate_trim(int32_t) {}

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
