#pragma once
// The band-limited output of the sound unit: level steps in, stereo samples out.
#include <cstdint>

#include "sound/sound.hpp"

// A level of 1 held for a whole sample sums to this in the output buffer (the kernel's sum).
constexpr int32_t synth_unit = 16384;

// Output time advanced per clock cycle, in 1/2^32 samples: 44100 / 4194304 exactly at no trim.
extern uint64_t synth_time_per_cycle;

// Builds the step kernel (once) and clears the buffer, the sums and the charges.
void synth_init();
// Adds a step of the given sizes to each side, at time 1/2^32 samples after the buffer's first
// sample, which must lie within the frame being built.
void synth_add_step(uint64_t time, int32_t left, int32_t right);
// The same with a short step, its middle at the same place: for steps faster than samples.
void synth_add_short_step(uint64_t time, int32_t left, int32_t right);
// Finishes the whole samples before time (1/2^32 samples from the buffer's first): each side's
// running sum through the capacitor, into out (interleaved, left first, at most capacity
// frames); the rest of the buffer moves to its front. Returns the samples finished.
int synth_finish(uint64_t time, int16_t* out, int capacity);
// Drops the whole samples before time, as finish does but without output.
void synth_drop(uint64_t time);
// Makes the rate trim take effect.
void synth_set_trim(int32_t ppm);

// The synthesiser's part of the sound record (its pending steps, sums and charges).
void synth_get_state(sound_state* state);
bool synth_check_state(sound_state* state);
void synth_set_state(const sound_state& state);
