// The four channels, the frame sequencer and the sound registers, in clock cycles.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/clock.hpp"
#include "core/mem.hpp"
#include "sound/sound.hpp"
#include "sound/synth.hpp"

namespace {

// mem_io indexes of the sound registers.
// clang-format off
enum sound_register : uint8_t {
  nr10 = 0x10, nr11 = 0x11, nr12 = 0x12, nr13 = 0x13, nr14 = 0x14,  // channel 1: square + sweep
               nr21 = 0x16, nr22 = 0x17, nr23 = 0x18, nr24 = 0x19,  // channel 2: square
  nr30 = 0x1A, nr31 = 0x1B, nr32 = 0x1C, nr33 = 0x1D, nr34 = 0x1E,  // channel 3: wave
               nr41 = 0x20, nr42 = 0x21, nr43 = 0x22, nr44 = 0x23,  // channel 4: noise
  nr50 = 0x24, nr51 = 0x25, nr52 = 0x26,                             // volume, routing, power
  wave_ram = 0x30,
};
// clang-format on

constexpr int square1 = 0, square2 = 1, wave = 2, noise = 3;
// NRx0 of each channel (the noise channel's is the unused 0x1F).
constexpr std::array<uint8_t, 4> channel_base = {0x10, 0x15, 0x1A, 0x1F};

constexpr uint8_t trigger_bit = 0x80;
constexpr uint8_t length_enable_bit = 0x40;
constexpr uint8_t power_bit = 0x80;
constexpr int32_t sequencer_period = 8192;  // clock cycles per frame sequencer step (512 Hz)
constexpr int32_t level_scale = 32;         // output units per DAC step and volume step
constexpr int32_t max_frequency = 2047;

// Clock cycles from a wave trigger to its first sample read beyond the period itself.
constexpr int32_t wave_trigger_delay = 6;
// Clock cycles after the wave channel reads a byte in which the CPU reaches that byte.
constexpr int32_t wave_access_window = 2;
// A trigger this many clock cycles or fewer before the wave channel's next read corrupts the
// first bytes of wave RAM.
constexpr int32_t wave_corrupt_window = 2;

// Duty patterns, step 0 first in bit 7: 12.5 %, 25 %, 50 %, 75 %.
constexpr std::array<uint8_t, 4> duty_patterns = {0x01, 0x81, 0x87, 0x7E};
// Noise that shifts more often than every this many clock cycles (above 32768 Hz, over
// 1.3 shifts a sample) takes short steps.
constexpr int32_t fast_noise_period = 128;
// Noise divisors for NR43 bits 0-2.
constexpr std::array<int32_t, 8> noise_divisors = {8, 16, 32, 48, 64, 80, 96, 112};

sound_state s;
// Output time at s.cycle, in 1/2^32 samples from the synthesiser's first buffered sample.
uint64_t now_time = 0;

// The samples of the last finished frame.
std::array<int16_t, 2 * 2048> frame_out;
int frame_out_count = 0;

// Frames finished for sound_render, once something calls it: one writer, one reader.
constexpr uint32_t ring_frames = 8192;
std::array<int16_t, 2 * ring_frames> ring;
std::atomic<uint32_t> ring_write{0}, ring_read{0};
std::atomic<bool> ring_in_use{false};

uint8_t& reg(int index) { return mem_io[index]; }
uint8_t nrx(int ch, int r) { return mem_io[channel_base[ch] + r]; }

int32_t frequency(int ch) { return nrx(ch, 3) | ((nrx(ch, 4) & 7) << 8); }

bool dac_on(int ch) { return ch == wave ? (reg(nr30) & 0x80) : (nrx(ch, 2) & 0xF8); }

int32_t square_period(int ch) { return (2048 - frequency(ch)) * 4; }
int32_t wave_period() { return (2048 - frequency(wave)) * 2; }
int32_t noise_period() {
  const uint8_t v = reg(nr43);
  return noise_divisors[v & 7] << (v >> 4);
}
bool noise_clocked() { return (reg(nr43) >> 4) < 14; }

// Right shift of the wave nibble by NR32's output level: mute, 100 %, 50 %, 25 %.
int wave_shift() {
  constexpr std::array<uint8_t, 4> shifts = {4, 0, 1, 2};
  return shifts[(reg(nr32) >> 5) & 3];
}
int wave_nibble() { return (s.wave_pos & 1) ? (s.wave_buffer & 0x0F) : (s.wave_buffer >> 4); }

int digital(int ch) {
  if (!s.enabled[ch]) return 0;
  switch (ch) {
    case square1:
    case square2: {
      const uint8_t pattern = duty_patterns[nrx(ch, 1) >> 6];
      return (pattern >> (7 - s.duty_pos[ch]) & 1) ? s.volume[ch] : 0;
    }
    case wave:
      return wave_nibble() >> wave_shift();
    default:
      return (s.lfsr & 1) ? 0 : s.volume[noise];
  }
}

// A DAC maps digital 0-15 to -15..15 in half steps; a DAC that is off gives 0.
int analog(int ch) { return dac_on(ch) ? 2 * digital(ch) - 15 : 0; }

int32_t weight_left(int ch) {
  return (reg(nr51) >> (ch + 4) & 1) ? (((reg(nr50) >> 4) & 7) + 1) * level_scale : 0;
}
int32_t weight_right(int ch) {
  return (reg(nr51) >> ch & 1) ? ((reg(nr50) & 7) + 1) * level_scale : 0;
}

// Every channel's DAC output from its state, and the mix from them and NR50/NR51: the change
// since what the output was last given becomes a step at the current time.
void refresh_mix() {
  int32_t left = 0, right = 0;
  for (int ch = 0; ch < 4; ++ch) {
    s.amp[ch] = static_cast<int8_t>(analog(ch));
    left += s.amp[ch] * weight_left(ch);
    right += s.amp[ch] * weight_right(ch);
  }
  if (left != s.fed_left || right != s.fed_right) {
    synth_add_step(now_time, left - s.fed_left, right - s.fed_right);
    s.fed_left = left;
    s.fed_right = right;
  }
}

// A channel's level change within a run, at start + offset clock cycles.
struct run_context {
  uint64_t start;
  int32_t weight_left, weight_right;
  bool short_steps = false;
  void step(int ch, int amp, int32_t offset) const {
    const int delta = amp - s.amp[ch];
    if (!delta) return;
    s.amp[ch] = static_cast<int8_t>(amp);
    const int32_t left = delta * weight_left, right = delta * weight_right;
    const uint64_t time = start + static_cast<uint64_t>(offset) * synth_time_per_cycle;
    if (short_steps)
      synth_add_short_step(time, left, right);
    else
      synth_add_step(time, left, right);
    s.fed_left += left;
    s.fed_right += right;
  }
  bool heard() const { return weight_left | weight_right; }
};

// Period steps a timer at first due after t cycles and then every period make within n
// cycles; t is left as the cycles to the next one. Only for t <= n.
int32_t steps_within(int32_t& t, int32_t n, int32_t period) {
  const int32_t after_first = n - t;
  const int32_t steps = 1 + after_first / period;
  t = period - after_first % period;
  return steps;
}

void run_square(int ch, int32_t n, const run_context& run) {
  if (!s.enabled[ch]) return;
  int32_t& t = s.timer[ch];
  if (t > n) {
    t -= n;
    return;
  }
  const int32_t period = square_period(ch);
  if (s.volume[ch] == 0 || !run.heard()) {
    // The output stays as it is; only the duty step moves.
    s.duty_pos[ch] = static_cast<uint8_t>((s.duty_pos[ch] + steps_within(t, n, period)) & 7);
    return;
  }
  const uint8_t pattern = duty_patterns[nrx(ch, 1) >> 6];
  const int high = 2 * s.volume[ch] - 15;
  int32_t at = t;
  for (; at <= n; at += period) {
    s.duty_pos[ch] = static_cast<uint8_t>((s.duty_pos[ch] + 1) & 7);
    run.step(ch, (pattern >> (7 - s.duty_pos[ch]) & 1) ? high : -15, at);
  }
  t = at - n;
}

void run_wave(int32_t n, const run_context& run) {
  if (!s.enabled[wave]) return;
  int32_t& t = s.timer[wave];
  if (t > n) {
    t -= n;
    return;
  }
  const int32_t period = wave_period();
  const int shift = wave_shift();
  if (shift == 4 || !run.heard()) {
    const int32_t first = t;
    const int32_t steps = steps_within(t, n, period);
    s.wave_pos = static_cast<uint8_t>((s.wave_pos + steps) & 31);
    s.wave_buffer = reg(wave_ram + (s.wave_pos >> 1));
    s.wave_read_cycle = s.cycle + first + (steps - 1) * period;
    return;
  }
  int32_t at = t;
  for (; at <= n; at += period) {
    s.wave_pos = static_cast<uint8_t>((s.wave_pos + 1) & 31);
    s.wave_buffer = reg(wave_ram + (s.wave_pos >> 1));
    s.wave_read_cycle = s.cycle + at;
    run.step(wave, 2 * (wave_nibble() >> shift) - 15, at);
  }
  t = at - n;
}

void step_lfsr() {
  const unsigned x = (s.lfsr ^ (s.lfsr >> 1)) & 1;
  unsigned l = (s.lfsr >> 1) | (x << 14);
  if (reg(nr43) & 0x08) l = (l & ~0x40u) | (x << 6);
  s.lfsr = static_cast<uint16_t>(l);
}

void run_noise(int32_t n, const run_context& run) {
  if (!s.enabled[noise] || !noise_clocked()) return;
  int32_t& t = s.timer[noise];
  if (t > n) {
    t -= n;
    return;
  }
  const int32_t period = noise_period();
  if (s.volume[noise] == 0 || !run.heard()) {
    for (int32_t steps = steps_within(t, n, period); steps > 0; --steps) step_lfsr();
    return;
  }
  const int high = 2 * s.volume[noise] - 15;
  run_context fast = run;
  fast.short_steps = period < fast_noise_period;
  int32_t at = t;
  for (; at <= n; at += period) {
    step_lfsr();
    fast.step(noise, (s.lfsr & 1) ? -15 : high, at);
  }
  t = at - n;
}

void disable(int ch) { s.enabled[ch] = 0; }

int sweep_calculate() {
  const int shift = reg(nr10) & 7;
  const int delta = s.sweep_shadow >> shift;
  int next;
  if (reg(nr10) & 0x08) {
    next = s.sweep_shadow - delta;
    s.sweep_negated = 1;
  } else {
    next = s.sweep_shadow + delta;
  }
  if (next > max_frequency) disable(square1);
  return next;
}

void clock_sweep() {
  if (--s.sweep_timer != 0) return;
  const int period = (reg(nr10) >> 4) & 7;
  s.sweep_timer = static_cast<uint8_t>(period ? period : 8);
  if (!s.sweep_enabled || !period) return;
  const int next = sweep_calculate();
  if (next <= max_frequency && (reg(nr10) & 7)) {
    s.sweep_shadow = static_cast<uint16_t>(next);
    reg(nr13) = static_cast<uint8_t>(next);
    reg(nr14) = static_cast<uint8_t>((reg(nr14) & ~7) | (next >> 8));
    sweep_calculate();
  }
}

void clock_lengths() {
  for (int ch = 0; ch < 4; ++ch) {
    if (!(nrx(ch, 4) & length_enable_bit) || s.length[ch] == 0) continue;
    if (--s.length[ch] == 0) disable(ch);
  }
}

void clock_envelopes() {
  for (const int ch : {square1, square2, noise}) {
    const uint8_t v = nrx(ch, 2);
    const int period = v & 7;
    if (!period) continue;
    if (--s.env_timer[ch] != 0) continue;
    s.env_timer[ch] = static_cast<uint8_t>(period);
    if ((v & 0x08) && s.volume[ch] < 15) ++s.volume[ch];
    if (!(v & 0x08) && s.volume[ch] > 0) --s.volume[ch];
  }
}

// One frame sequencer step: lengths on even steps, sweep on 2 and 6, envelopes on 7.
void clock_sequencer() {
  const uint8_t step = s.seq_step;
  s.seq_step = static_cast<uint8_t>((step + 1) & 7);
  if (!s.powered) return;
  if (!(step & 1)) clock_lengths();
  if (step == 2 || step == 6) clock_sweep();
  if (step == 7) clock_envelopes();
  refresh_mix();
}

void run_channels(int32_t n) {
  for (int ch = 0; ch < 4; ++ch) {
    if (!s.enabled[ch]) continue;
    const run_context run{now_time, weight_left(ch), weight_right(ch)};
    if (ch < wave)
      run_square(ch, n, run);
    else if (ch == wave)
      run_wave(n, run);
    else
      run_noise(n, run);
  }
}

void run_to(int32_t target) {
  while (s.cycle < target) {
    const int32_t n = std::min<int32_t>(target - s.cycle, s.seq_countdown);
    run_channels(n);
    s.cycle += n;
    now_time += static_cast<uint64_t>(n) * synth_time_per_cycle;
    s.seq_countdown = static_cast<uint16_t>(s.seq_countdown - n);
    if (s.seq_countdown == 0) {
      s.seq_countdown = sequencer_period;
      clock_sequencer();
    }
  }
}

int32_t clock_now() { return clock_cycles_into_frame(); }

void run_to_now() { run_to(clock_now()); }

constexpr int length_max(int ch) { return ch == wave ? 256 : 64; }

void trigger(int ch, bool extra_length_clock) {
  if (ch == wave && s.enabled[wave] && s.timer[wave] <= wave_corrupt_window) {
    // The read under way goes to the first bytes of wave RAM: that byte alone within the
    // first four, else its aligned four.
    const int byte = ((s.wave_pos + 1) & 31) >> 1;
    if (byte < 4)
      reg(wave_ram) = reg(wave_ram + byte);
    else
      std::memmove(&reg(wave_ram), &reg(wave_ram + (byte & ~3)), 4);
  }
  if (dac_on(ch)) s.enabled[ch] = 1;
  if (s.length[ch] == 0)
    s.length[ch] = static_cast<uint16_t>(length_max(ch) - (extra_length_clock ? 1 : 0));
  switch (ch) {
    case wave:
      s.wave_pos = 0;
      s.timer[wave] = wave_period() + wave_trigger_delay;
      return;
    case noise:
      s.lfsr = 0x7FFF;
      s.timer[noise] = noise_period();
      break;
    default:
      s.timer[ch] = square_period(ch);
      break;
  }
  const uint8_t envelope = nrx(ch, 2);
  s.volume[ch] = envelope >> 4;
  s.env_timer[ch] = static_cast<uint8_t>((envelope & 7) ? (envelope & 7) : 8);
  if (ch == square1) {
    const int period = (reg(nr10) >> 4) & 7, shift = reg(nr10) & 7;
    s.sweep_shadow = static_cast<uint16_t>(frequency(square1));
    s.sweep_timer = static_cast<uint8_t>(period ? period : 8);
    s.sweep_enabled = period || shift;
    s.sweep_negated = 0;
    if (shift) sweep_calculate();
  }
}

void write_nrx4(int ch, uint8_t before, uint8_t value) {
  // The next step clocks no length: a length just enabled is clocked once now.
  const bool length_idle_half = s.seq_step & 1;
  const bool enabling = !(before & length_enable_bit) && (value & length_enable_bit);
  if (length_idle_half && enabling && s.length[ch] != 0) {
    if (--s.length[ch] == 0 && !(value & trigger_bit)) disable(ch);
  }
  if (value & trigger_bit) trigger(ch, length_idle_half && (value & length_enable_bit));
}

void set_power(bool on) {
  if (on == static_cast<bool>(s.powered)) return;
  if (!on) {
    // Every register but NR52 and wave RAM clears; the length counters keep their counts.
    std::memset(&reg(nr10), 0, nr52 - nr10);
    s.enabled = {};
    s.volume = {};
    s.sweep_enabled = 0;
    s.powered = 0;
    reg(nr52) = 0;
  } else {
    s.powered = 1;
    s.seq_step = 0;
    s.duty_pos = {};
    s.wave_buffer = 0;
    reg(nr52) = power_bit;
  }
}

// DMG: while the wave channel plays, the CPU reaches only the byte it has just read.
uint8_t* wave_ram_byte(uint16_t address) {
  if (!s.enabled[wave]) return &reg(address);
  if (s.cycle - s.wave_read_cycle < wave_access_window) return &reg(wave_ram + (s.wave_pos >> 1));
  return nullptr;
}

void write_register(uint16_t address, uint8_t value) {
  if (address == nr52) {
    set_power(value & power_bit);
    return;
  }
  if (!s.powered) {
    // Only the length counters take writes while the sound is off.
    if (address == nr11 || address == nr21 || address == nr41)
      s.length[address == nr41 ? noise : (address - nr11) / 5] =
          static_cast<uint16_t>(64 - (value & 0x3F));
    else if (address == nr31)
      s.length[wave] = static_cast<uint16_t>(256 - value);
    return;
  }
  const uint8_t before = reg(address);
  reg(address) = value;
  switch (address) {
    case nr10:
      // Leaving subtraction after a subtraction has been computed ends the channel.
      if (s.sweep_negated && (before & 0x08) && !(value & 0x08)) disable(square1);
      break;
    case nr11:
    case nr21:
    case nr41:
      s.length[address == nr41 ? noise : (address - nr11) / 5] =
          static_cast<uint16_t>(64 - (value & 0x3F));
      break;
    case nr31:
      s.length[wave] = static_cast<uint16_t>(256 - value);
      break;
    case nr12:
    case nr22:
    case nr42: {
      const int ch = address == nr42 ? noise : (address - nr12) / 5;
      if (!(value & 0xF8)) disable(ch);
      if (s.enabled[ch]) {
        // A playing channel's volume moves as the DMG's envelope circuit is disturbed: one up
        // after a period of 0, two up after a decreasing envelope, mirrored when the
        // direction changes.
        int volume = s.volume[ch];
        if (!(before & 7))
          volume += 1;
        else if (!(before & 0x08))
          volume += 2;
        if ((before ^ value) & 0x08) volume = 16 - volume;
        s.volume[ch] = static_cast<uint8_t>(volume & 15);
      }
      break;
    }
    case nr30:
      if (!(value & 0x80)) disable(wave);
      break;
    case nr14:
    case nr24:
    case nr34:
    case nr44:
      write_nrx4(address == nr44 ? noise : (address - nr14) / 5, before, value);
      break;
    default:
      break;
  }
}

void finish_frame_ring() {
  if (!ring_in_use.load(std::memory_order_relaxed)) return;
  const uint32_t write = ring_write.load(std::memory_order_relaxed);
  const uint32_t room = ring_frames - (write - ring_read.load(std::memory_order_acquire));
  const uint32_t count = std::min<uint32_t>(room, static_cast<uint32_t>(frame_out_count));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = (write + i) % ring_frames;
    ring[2 * at] = frame_out[2 * i];
    ring[2 * at + 1] = frame_out[2 * i + 1];
  }
  ring_write.store(write + count, std::memory_order_release);
}

}  // namespace

void sound_init() {
  synth_init();
  s = sound_state{};
  s.cycle = clock_now();
  s.seq_countdown = sequencer_period;
  s.lfsr = 0x7FFF;
  s.env_timer = {8, 8, 8, 8};
  s.sweep_timer = 8;
  s.timer = {1, 1, 1, 1};
  now_time = 0;
  frame_out_count = 0;
  // A new cartridge starts with nothing queued (loads happen while nothing plays).
  ring_write.store(0, std::memory_order_relaxed);
  ring_read.store(0, std::memory_order_relaxed);
  // On, so that the power-on register writes that follow take effect.
  s.powered = 1;
  reg(nr52) = power_bit;
}

void sound_enter_post_boot_state() {
  reg(nr12) = 0xF3;
  s.enabled[square1] = 1;
  s.volume[square1] = 0;
  s.env_timer[square1] = 3;
  // The start-up sound's level has long settled on the capacitor: no step at the hand-over.
  int32_t left = 0, right = 0;
  for (int ch = 0; ch < 4; ++ch) {
    s.amp[ch] = static_cast<int8_t>(analog(ch));
    left += s.amp[ch] * weight_left(ch);
    right += s.amp[ch] * weight_right(ch);
  }
  s.fed_left = left;
  s.fed_right = right;
  sound_state out;
  synth_get_state(&out);
  out.sum_left = out.charge_left = left * synth_unit;
  out.sum_right = out.charge_right = right * synth_unit;
  synth_set_state(out);
}

uint8_t sound_read(uint16_t address) {
  run_to_now();
  if (address >= wave_ram) {
    const uint8_t* byte = wave_ram_byte(address);
    return byte ? *byte : 0xFF;
  }
  if (address == nr52) {
    uint8_t value = s.powered ? power_bit : 0;
    for (int ch = 0; ch < 4; ++ch)
      if (s.enabled[ch]) value |= static_cast<uint8_t>(1u << ch);
    return value;
  }
  return reg(address);
}

void sound_write(uint16_t address, uint8_t value) {
  run_to_now();
  if (address >= wave_ram) {
    if (uint8_t* byte = wave_ram_byte(address)) *byte = value;
    return;
  }
  write_register(address, value);
  refresh_mix();
}

void sound_restore() {
  // A note held when the state was written goes on from its registers as if just triggered.
  s.powered = (reg(nr52) & power_bit) ? 1 : 0;
  for (int ch = 0; ch < 4; ++ch) {
    s.enabled[ch] = s.powered && dac_on(ch);
    s.length[ch] = static_cast<uint16_t>(ch == wave ? 256 - reg(nr31) : 64 - (nrx(ch, 1) & 0x3F));
    s.volume[ch] = nrx(ch, 2) >> 4;
    s.env_timer[ch] = static_cast<uint8_t>((nrx(ch, 2) & 7) ? (nrx(ch, 2) & 7) : 8);
  }
  s.timer = {square_period(square1), square_period(square2), wave_period(), noise_period()};
  s.sweep_shadow = static_cast<uint16_t>(frequency(square1));
  s.sweep_timer = 8;
  s.sweep_enabled = 0;
  s.sweep_negated = 0;
  s.wave_pos = 0;
  s.wave_buffer = reg(wave_ram);
  s.lfsr = 0x7FFF;
  refresh_mix();
}

void sound_divider_set(uint16_t divider) {
  s.seq_countdown = static_cast<uint16_t>(sequencer_period - (divider & (sequencer_period - 1)));
}

void sound_divider_reset() {
  run_to_now();
  // Clearing the divider while bit 12 is set is a falling edge: the sequencer steps now.
  if (s.seq_countdown <= sequencer_period / 2) clock_sequencer();
  s.seq_countdown = sequencer_period;
}

void sound_begin_frame() {
  synth_drop(now_time);
  now_time &= 0xFFFFFFFFu;
  s.wave_read_cycle = std::max(s.wave_read_cycle - s.cycle, -sequencer_period);
  s.cycle = 0;
}

void sound_end_frame(int32_t clock_cycles) {
  run_to(clock_cycles);
  frame_out_count =
      synth_finish(now_time, frame_out.data(), static_cast<int>(frame_out.size() / 2));
  now_time &= 0xFFFFFFFFu;
  finish_frame_ring();
}

int sound_frame_samples(int16_t* out, int capacity) {
  const int count = std::min(capacity, frame_out_count);
  std::memcpy(out, frame_out.data(), sizeof(int16_t) * 2 * static_cast<size_t>(count));
  return count;
}

void sound_set_rate_trim(int32_t ppm) { synth_set_trim(ppm); }

void sound_render(int16_t* block, int frames) {
  ring_in_use.store(true, std::memory_order_relaxed);
  const uint32_t read = ring_read.load(std::memory_order_relaxed);
  const uint32_t ready = ring_write.load(std::memory_order_acquire) - read;
  const uint32_t count = std::min<uint32_t>(ready, static_cast<uint32_t>(std::max(frames, 0)));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = (read + i) % ring_frames;
    block[2 * i] = ring[2 * at];
    block[2 * i + 1] = ring[2 * at + 1];
  }
  for (int i = static_cast<int>(count); i < frames; ++i) block[2 * i] = block[2 * i + 1] = 0;
  ring_read.store(read + count, std::memory_order_release);
}

void sound_get_state(sound_state* state) {
  *state = s;
  synth_get_state(state);
  state->time_fraction = static_cast<uint32_t>(now_time);
}

bool sound_check_state(sound_state* st) {
  st->seq_countdown = std::clamp<uint16_t>(st->seq_countdown, 1, sequencer_period);
  st->seq_step &= 7;
  st->powered = st->powered ? 1 : 0;
  for (int ch = 0; ch < 4; ++ch) {
    st->enabled[ch] = st->enabled[ch] ? 1 : 0;
    st->length[ch] = std::min<uint16_t>(st->length[ch], static_cast<uint16_t>(length_max(ch)));
    st->volume[ch] &= 15;
    st->env_timer[ch] = std::clamp<uint8_t>(st->env_timer[ch], 1, 8);
    // The longest period: noise divisor 112 shifted by 15.
    st->timer[ch] = std::clamp<int32_t>(st->timer[ch], 1, 112 << 15);
    st->amp[ch] = std::clamp<int8_t>(st->amp[ch], -15, 15);
  }
  st->duty_pos[0] &= 7;
  st->duty_pos[1] &= 7;
  st->sweep_enabled = st->sweep_enabled ? 1 : 0;
  st->sweep_timer = std::clamp<uint8_t>(st->sweep_timer, 1, 8);
  st->sweep_negated = st->sweep_negated ? 1 : 0;
  st->sweep_shadow &= 0x7FF;
  st->wave_pos &= 31;
  st->lfsr &= 0x7FFF;
  st->cycle = std::clamp<int32_t>(st->cycle, 0, 2 * clock_frame_cycles);
  st->wave_read_cycle = std::clamp<int32_t>(st->wave_read_cycle, -sequencer_period, st->cycle);
  constexpr int32_t largest_level = 4 * 15 * 8 * level_scale;
  st->fed_left = std::clamp(st->fed_left, -largest_level, largest_level);
  st->fed_right = std::clamp(st->fed_right, -largest_level, largest_level);
  return synth_check_state(st);
}

void sound_set_state(const sound_state& state) {
  s = state;
  now_time = state.time_fraction;
  synth_set_state(state);
}
