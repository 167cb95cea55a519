// Sound registers 0xFF10-0xFF3F and the channel state their writes load.
#include <cstdlib>
#include <mutex>

#include "core/mem.hpp"
#include "sound/sound.hpp"

std::array<tone_channel, 2> tone_ch;
wave_channel wave_ch;
noise_channel noise_ch;

namespace {

// mem_io indexes of the sound registers.
// clang-format off
enum sound_register : uint8_t {
  nr10 = 0x10, nr11 = 0x11, nr12 = 0x12, nr13 = 0x13, nr14 = 0x14,  // channel 1: square + sweep
  nr20 = 0x15, nr21 = 0x16, nr22 = 0x17, nr23 = 0x18, nr24 = 0x19,  // channel 2: square
  nr30 = 0x1A, nr31 = 0x1B, nr32 = 0x1C, nr33 = 0x1D, nr34 = 0x1E,  // channel 3: wave
               nr41 = 0x20, nr42 = 0x21, nr43 = 0x22, nr44 = 0x23,  // channel 4: noise
  nr50 = 0x24, nr51 = 0x25, nr52 = 0x26,                             // master volume, routing, on
  wave_ram_end = 0x3F,
};
// clang-format on

constexpr uint8_t trigger_bit = 0x80;  // NRx4 bit 7
constexpr uint8_t length_data_mask = 0x3F;
constexpr uint8_t envelope_period_mask = 0x07;
constexpr uint8_t sweep_period_mask = 0x07;

std::mutex sound_mutex;

// The register byte holds the start time; each step of the counter is a fraction of a second.
constexpr uint16_t length_samples(uint32_t steps) { return steps * sound_sample_rate >> 8; }
constexpr uint16_t envelope_samples(uint8_t v) {
  return (v & envelope_period_mask) * sound_sample_rate >> 6;
}
constexpr uint16_t sweep_samples(uint8_t v) {
  return ((v >> 4) & sweep_period_mask) * sound_sample_rate >> 7;
}

static_assert(length_samples(64) == 11025 && length_samples(1) == 172);
static_assert(length_samples(256) == 44100);
static_assert(envelope_samples(7) == 4823 && sweep_samples(0x70) == 2411);

void square_trigger_check(tone_channel& ch) {
  uint8_t& nrx4 = ch.regs[4];
  if (!(nrx4 & trigger_bit)) return;
  ch.length_count = 0;
  ch.phase = 0;
  ch.env_count = 0;
  ch.volume = ch.regs[2] >> 4;
  ch.sweep_count = 0;
  nrx4 &= ~trigger_bit;
}

// Registers 1-4 of a square channel, counted from its NRx0.
void write_square(tone_channel& ch, int reg, uint8_t v) {
  switch (reg) {
    case 1:
      ch.length = length_samples(64 - (v & length_data_mask));
      ch.length_count = 0;
      break;
    case 2:
      ch.env_count = 0;
      ch.env_period = envelope_samples(v);
      ch.volume = v >> 4;
      break;
    case 3:
    case 4:
      square_trigger_check(ch);
      break;
    default:
      break;
  }
}

void write_register(uint16_t address, uint8_t v) {
  switch (address) {
    case nr10:
      tone_ch[0].sweep_period = sweep_samples(v);
      tone_ch[0].sweep_count = 0;
      break;
    case nr11:
    case nr12:
    case nr13:
    case nr14:
      write_square(tone_ch[0], address - nr10, v);
      break;
    case nr21:
    case nr22:
    case nr23:
    case nr24:
      write_square(tone_ch[1], address - nr20, v);
      break;
    case nr31:
      wave_ch.length = length_samples(256 - v);
      wave_ch.length_count = 0;
      break;
    case nr34:
      // Restarts the wave like the other triggers do; the stored trigger bit is taken.
      if (v & trigger_bit) {
        wave_ch.length_count = 0;
        wave_ch.phase = 0;
        mem_io[nr34] = v & ~trigger_bit;
      }
      break;
    case nr41:
      noise_ch.length = length_samples(64 - (v & length_data_mask));
      noise_ch.length_count = 0;
      break;
    case nr42:
      noise_ch.volume = v >> 4;
      noise_ch.env_period = envelope_samples(v);
      noise_ch.env_count = 0;
      break;
    case nr44:
      // The noise trigger bit stays set in the register.
      if (v & trigger_bit) {
        noise_ch.volume = mem_io[nr42] >> 4;
        noise_ch.env_count = 0;
        noise_ch.length_count = 0;
        noise_ch.position = 0;
      }
      break;
    default:
      break;  // NR30, NR32, NR33, NR43, NR50-NR52, unused bytes and wave RAM are only stored
  }
}

// A random walk of bits: each repeats its predecessor unless the generator's value is odd.
void build_noise_table() {
  std::srand(100);
  unsigned bit = 0;
  for (uint32_t i = 0; i < sound_noise_bits; ++i) {
    if (std::rand() & 1) bit ^= 1;
    uint8_t& byte = noise_ch.noise_table[i >> 3];
    byte = static_cast<uint8_t>((byte & ~(1u << (i & 7))) | (bit << (i & 7)));
  }
}

}  // namespace

void sound_lock() { sound_mutex.lock(); }
void sound_unlock() { sound_mutex.unlock(); }

void sound_init() {
  const std::lock_guard guard(sound_mutex);
  tone_ch[0] = tone_channel{};
  tone_ch[0].regs = mem_io + nr10;
  tone_ch[1] = tone_channel{};
  tone_ch[1].regs = mem_io + nr20;
  wave_ch = wave_channel{};
  wave_ch.regs = mem_io + nr30;
  noise_ch = noise_channel{};
  noise_ch.regs = mem_io + nr41;
  build_noise_table();
}

uint8_t sound_read(uint16_t address) {
  if (address < nr10 || address > wave_ram_end) [[unlikely]]
    return 0xFF;
  const std::lock_guard guard(sound_mutex);
  return mem_io[address];
}

void sound_restore() {
  const std::lock_guard guard(sound_mutex);
  for (uint16_t address = nr10; address <= wave_ram_end; ++address)
    write_register(address, mem_io[address]);
}

void sound_write(uint16_t address, uint8_t value) {
  if (address < nr10 || address > wave_ram_end) [[unlikely]]
    return;
  const std::lock_guard guard(sound_mutex);
  mem_io[address] = value;
  write_register(address, value);
}
