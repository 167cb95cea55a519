#pragma once
#include <array>
#include <cstdint>

// Output rate every length, period and step is computed for, in samples per second.
constexpr uint32_t sound_sample_rate = 44100;

// Channels 1 and 2. regs points at NRx0 (channel 2: the unused byte 0x15), so regs[1]-[4] are
// NRx1-NRx4.
struct tone_channel {
  uint8_t* regs;
  uint32_t phase;         // 16.16 position in the 8-step duty cycle
  uint8_t volume;         // envelope volume 0-15
  uint16_t length;        // samples at 44100 Hz
  uint16_t env_period;    // samples between envelope steps; 0 stops the envelope
  uint16_t sweep_period;  // a sweep step follows sweep_period + 1 samples; 0 means no sweep
  uint16_t length_count;  // samples played since the length was loaded
  uint16_t env_count;     // samples since the last envelope step
  uint16_t sweep_count;   // samples since the last sweep step
};

// Channel 3: NR30-NR34; its 32 four-bit samples are mem_io 0x30-0x3F.
struct wave_channel {
  uint8_t* regs;
  uint32_t phase;  // 16.16 position in the 32-sample wave
  uint16_t length;
  uint16_t length_count;
};

constexpr uint32_t sound_noise_bits = 32768;

// Channel 4: NR41-NR44 (regs[0] is NR41).
struct noise_channel {
  uint8_t* regs;
  uint32_t position;  // 16.16 position in noise_table, in bits
  uint8_t volume;
  uint16_t length;
  uint16_t env_period;
  uint16_t length_count;
  uint16_t env_count;
  // Bit i is bit (i & 7) of byte i >> 3; the 7-bit mode uses the first 128 bits.
  std::array<uint8_t, sound_noise_bits / 8> noise_table;
};

extern std::array<tone_channel, 2> tone_ch;
extern wave_channel wave_ch;
extern noise_channel noise_ch;

// Resets every channel record and rebuilds the noise table; safe to call again for a new cartridge.
void sound_init();
// address is the mem_io index 0x10-0x3F.
uint8_t sound_read(uint16_t address);
void sound_write(uint16_t address, uint8_t value);
// After a state load has put back the sound registers: each channel takes up the values as a
// register write would, without the write.
void sound_restore();
// Fills 2 x frames signed 16-bit values (left, right) at 44100 frames per second.
void sound_render(int16_t* block, int frames);

// Output rate trim in parts per million; see emu_set_audio_rate_trim.
void sound_set_rate_trim(int32_t ppm);

// The lock shared by sound_write and sound_render. Only for a caller that touches the sound
// bytes of mem_io or the channel records directly while audio may be rendering (for example a
// whole-image copy of mem_io); never hold it across a call to sound_write or sound_render.
void sound_lock();
void sound_unlock();
