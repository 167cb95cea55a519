#pragma once
#include <array>
#include <cstdint>

// The sound unit runs in emulated time: the four channels and the frame sequencer advance by
// clock cycles, brought up to the current cycle at every access to a sound register or wave RAM
// and at the end of each frame. Every change of the mixed level becomes a band-limited step in
// the output buffer, which the capacitor's high-pass then centres on 0; each frame hands out the
// stereo samples that its own clock cycles last.

// Output rate, stereo frames per second (before any rate trim).
constexpr uint32_t sound_sample_rate = 44100;

// Taps of the band-limited step: each level change reaches the output over this many samples.
constexpr int sound_step_taps = 32;
// The middle of a step lands this many samples after the sample its clock cycle falls in: the
// constant latency that lets every frame's samples be final at the frame's end.
constexpr int sound_output_delay = sound_step_taps / 2 - 1;

// Everything the unit needs to resume exactly, save-state record "MVSN". The registers
// themselves (NR10-NR52 and wave RAM) stay in mem_io. Channel arrays are indexed 0-3 for
// square 1, square 2, wave, noise.
struct sound_state {
  int32_t cycle;           // clock cycle of the frame the unit has run to
  uint16_t seq_countdown;  // clock cycles to the frame sequencer's next step, 1-8192
  uint8_t seq_step;        // the frame sequencer's next step, 0-7
  uint8_t powered;         // NR52 bit 7
  std::array<uint8_t, 4> enabled;
  std::array<uint16_t, 4> length;    // length counter: 0-64, 0-256 for the wave channel
  std::array<uint8_t, 4> volume;     // envelope volume 0-15 (squares, noise)
  std::array<uint8_t, 4> env_timer;  // envelope steps until the next volume change, 1-8
  std::array<int32_t, 4> timer;      // clock cycles to the channel's next period step
  std::array<uint8_t, 2> duty_pos;   // square duty step 0-7
  uint8_t sweep_enabled;
  uint8_t sweep_timer;        // 1-8
  uint8_t sweep_negated;      // a subtraction was computed since the trigger
  uint16_t sweep_shadow;      // frequency the sweep works on, 0-2047
  uint8_t wave_pos;           // wave sample 0-31
  uint8_t wave_buffer;        // wave RAM byte last read
  int32_t wave_read_cycle;    // clock cycle of the frame of that read (negative: an earlier frame)
  uint16_t lfsr;              // 15-bit noise shift register
  std::array<int8_t, 4> amp;  // each channel's DAC output, -15 to 15
  int32_t fed_left;           // mixed level given to the output so far
  int32_t fed_right;
  // Output: the fraction of a sample past the last whole one (1/2^32 samples), the running sum
  // of the step buffer, the capacitor's charge, and the steps already added to coming samples.
  uint32_t time_fraction;
  int32_t sum_left;
  int32_t sum_right;
  int32_t charge_left;
  int32_t charge_right;
  std::array<int32_t, sound_step_taps> pending_left;
  std::array<int32_t, sound_step_taps> pending_right;
};

template <class Visit>
void sound_state_fields(sound_state& s, Visit&& visit) {
  visit(s.cycle);
  visit(s.seq_countdown);
  visit(s.seq_step);
  visit(s.powered);
  visit(s.enabled);
  visit(s.length);
  visit(s.volume);
  visit(s.env_timer);
  visit(s.timer);
  visit(s.duty_pos);
  visit(s.sweep_enabled);
  visit(s.sweep_timer);
  visit(s.sweep_negated);
  visit(s.sweep_shadow);
  visit(s.wave_pos);
  visit(s.wave_buffer);
  visit(s.wave_read_cycle);
  visit(s.lfsr);
  visit(s.amp);
  visit(s.fed_left);
  visit(s.fed_right);
  visit(s.time_fraction);
  visit(s.sum_left);
  visit(s.sum_right);
  visit(s.charge_left);
  visit(s.charge_right);
  visit(s.pending_left);
  visit(s.pending_right);
}

void sound_get_state(sound_state* state);
// Clamps every field into its range; false when the record cannot be used.
bool sound_check_state(sound_state* state);
void sound_set_state(const sound_state& state);

// Resets the unit to power-off with silent output; safe to call again for a new cartridge.
void sound_init();
// What the boot ROM leaves: sound on, channel 1 played out to volume 0 with its DAC on.
void sound_enter_post_boot_state();
// address is the mem_io index 0x10-0x3F. Both bring the unit up to the current clock cycle.
uint8_t sound_read(uint16_t address);
void sound_write(uint16_t address, uint8_t value);
// After a state load without a sound record has put back the sound registers: each channel
// whose DAC is on plays on from its registers as if just triggered.
void sound_restore();

// The frame sequencer steps on the falling edges of bit 12 of the timer's 16-bit divider. The
// timer calls these when it sets the divider to a value, or clears it by a DIV write (after the
// clock has brought the units to the write).
void sound_divider_set(uint16_t divider);
void sound_divider_reset();

// The clock's frame bounds: a frame starts at clock cycle 0; at its end, after clock_cycles, the
// unit runs up to it and finishes that frame's samples.
void sound_begin_frame();
void sound_end_frame(int32_t clock_cycles);
// Copies up to capacity stereo frames (left, right) of the last finished frame; the count.
int sound_frame_samples(int16_t* out, int capacity);

// Output rate trim in parts per million (positive: more samples per frame); applies from the
// next frame. Clamped to +-20000.
void sound_set_rate_trim(int32_t ppm);

// For a front end that plays on a thread of its own: fills frames stereo frames with the
// samples of the frames finished since the last call, oldest first, then silence. Only the
// emulation thread finishes frames and only one thread calls this; they share no lock.
void sound_render(int16_t* block, int frames);

// No lock is needed any more: the emulation thread alone touches the unit. Kept as no-ops for
// callers that still bracket whole-image copies of mem_io with them.
inline void sound_lock() {}
inline void sound_unlock() {}
