// The MBC3 real-time clock: seconds, minutes, hours and a 9-bit day counter with its carry,
// stopped by the halt bit; reads see the registers as last latched.
#include <algorithm>

#include "mbc/mapper.hpp"

mbc_rtc mbc_clock;
bool mbc_clock_present = false;

namespace {

constexpr int32_t cycles_per_second = 4194304;
// The order is that of the select values 0x08 to 0x0C, so a value less 8 indexes the register
// arrays directly.
enum clock_register : uint8_t { seconds, minutes, hours, day_low, day_high, register_count };
// Bits each register keeps; the rest read as 0.
constexpr std::array<uint8_t, register_count> register_bits = {0x3F, 0x3F, 0x1F, 0xFF, 0xC1};
constexpr uint8_t day_high_bit = 0x01;  // day counter bit 8
constexpr uint8_t halt_bit = 0x40;
constexpr uint8_t day_carry_bit = 0x80;
constexpr uint32_t day_limit = 512;

// A low byte of 0x2C with bit 0 of the high byte set is day 300.
uint32_t day_count(const std::array<uint8_t, 5>& r) {
  return r[day_low] | static_cast<uint32_t>(r[day_high] & day_high_bit) << 8;
}

// Day 512 is stored as day 0 with the carry set. The carry is never cleared here, so it stays
// until the register is written, and the halt bit is kept too.
void set_day_count(std::array<uint8_t, 5>& r, uint32_t days) {
  if (days >= day_limit) r[day_high] |= day_carry_bit;
  days %= day_limit;
  r[day_low] = static_cast<uint8_t>(days);
  r[day_high] = static_cast<uint8_t>((r[day_high] & ~day_high_bit) | (days >> 8));
}

// A counter past its last value (written so) runs on to the top of its bits and wraps to 0
// without a carry, as the hardware's counters do.
bool count_up(uint8_t& value, uint8_t limit, uint8_t bits) {
  value = static_cast<uint8_t>((value + 1) & bits);
  // With a limit of 60 and six bits, 59 becomes 0 and carries, while 63 becomes 0 without a carry.
  if (value != limit) return false;
  value = 0;
  return true;
}

void tick_second(std::array<uint8_t, 5>& r) {
  if (!count_up(r[seconds], 60, register_bits[seconds])) return;
  if (!count_up(r[minutes], 60, register_bits[minutes])) return;
  if (!count_up(r[hours], 24, register_bits[hours])) return;
  set_day_count(r, day_count(r) + 1);
}

void put_le(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t get_le(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

}  // namespace

void mbc_reset_clock(bool present) {
  mbc_clock_selected = 0;
  mbc_clock = mbc_rtc{};
  // Anything but 0 will do: a first write of 1 must not latch without a 0 before it.
  mbc_clock.latch_written = 0xFF;
  mbc_clock_present = present;
}

bool mbc_has_clock() { return mbc_clock_present; }

uint8_t mbc_clock_read() {
  return mbc_clock.latched[mbc_clock_selected] & register_bits[mbc_clock_selected];
}

void mbc_clock_write(uint8_t value) {
  mbc_clock.clock[mbc_clock_selected] = value & register_bits[mbc_clock_selected];
  // Setting the seconds starts the second afresh.
  if (mbc_clock_selected == seconds) mbc_clock.cycles = 0;
}

void mbc_clock_latch(uint8_t value) {
  // All five registers are copied at once, so a game reading them one after another cannot catch a
  // rollover halfway.
  if (mbc_clock.latch_written == 0 && value == 1) mbc_clock.latched = mbc_clock.clock;
  mbc_clock.latch_written = value;
}

void mbc_clock_advance(int32_t clock_cycles) {
  // A halted clock keeps the cycles of its unfinished second and goes on from there when released.
  if (!mbc_clock_present || (mbc_clock.clock[day_high] & halt_bit) || clock_cycles <= 0) return;
  mbc_clock.cycles += clock_cycles;
  while (mbc_clock.cycles >= cycles_per_second) {
    mbc_clock.cycles -= cycles_per_second;
    tick_second(mbc_clock.clock);
  }
}

void mbc_clock_advance_seconds(uint64_t elapsed) {
  std::array<uint8_t, 5>& r = mbc_clock.clock;
  if (!mbc_clock_present || (r[day_high] & halt_bit)) return;
  // Counters written past their range step one second at a time until they are back in it.
  while (elapsed > 0 && (r[seconds] >= 60 || r[minutes] >= 60 || r[hours] >= 24)) {
    // Hours written as 24 need up to eight hours to wrap at 32, so the stepping stays short even
    // when elapsed spans years.
    tick_second(r);
    --elapsed;
  }
  if (elapsed == 0) return;
  // The whole time in seconds since day 0, in 64 bits. Day 511 at 23:59:50 plus 20 seconds comes
  // to 512 days and 10 seconds: the clock shows 0:00:10 on day 0 with the carry set.
  const uint64_t total =
      r[seconds] + 60 * (r[minutes] + 60 * (r[hours] + 24 * uint64_t{day_count(r)})) + elapsed;
  r[seconds] = static_cast<uint8_t>(total % 60);
  r[minutes] = static_cast<uint8_t>(total / 60 % 60);
  r[hours] = static_cast<uint8_t>(total / 3600 % 24);
  uint64_t days = total / 86400;
  // Reduced before the narrowing to 32 bits below, which could otherwise lose high bits of a huge
  // count; set_day_count then sees a day under 512, so the carry has to be set here.
  if (days >= day_limit) {
    r[day_high] |= day_carry_bit;
    days %= day_limit;
  }
  set_day_count(r, static_cast<uint32_t>(days));
}

// The block holds five 4-byte counting registers, the five latched ones from byte 20 and the time
// from byte 40, all little-endian, so it needs room for 48 bytes. Cycles into the current second
// are not stored.
void mbc_get_clock_block(uint8_t* block, int64_t unix_time) {
  for (int i = 0; i < register_count; ++i) {
    put_le(block + 4 * i, mbc_clock.clock[i], 4);
    put_le(block + 20 + 4 * i, mbc_clock.latched[i], 4);
  }
  put_le(block + 40, static_cast<uint64_t>(unix_time), 8);
}

bool mbc_set_clock_block(const uint8_t* block, uint32_t length, int64_t unix_now) {
  // A wrong length is refused before any register changes.
  if (length != mbc_clock_block_size && length != mbc_clock_block_size_short) return false;
  for (int i = 0; i < register_count; ++i) {
    mbc_clock.clock[i] = static_cast<uint8_t>(get_le(block + 4 * i, 4) & register_bits[i]);
    mbc_clock.latched[i] = static_cast<uint8_t>(get_le(block + 20 + 4 * i, 4) & register_bits[i]);
  }
  mbc_clock.cycles = 0;
  // The time takes whatever the length leaves after byte 40, so one call serves both sizes.
  const int64_t saved = static_cast<int64_t>(get_le(block + 40, length - 40));
  // The registers are already loaded, since the elapsed time is added to them. A saved time later
  // than now adds nothing, and a clock saved halted stays where it was.
  if (unix_now > saved) mbc_clock_advance_seconds(static_cast<uint64_t>(unix_now - saved));
  return true;
}

void mbc_get_state(mbc_extras* state) {
  state->window = static_cast<uint8_t>(mbc_window);
  state->clock_selected = mbc_clock_selected;
  state->clock = mbc_clock.clock;
  state->latched = mbc_clock.latched;
  state->latch_written = mbc_clock.latch_written;
  state->clock_cycles = mbc_clock.cycles;
}

// To be run before mbc_set_state, which copies without checks, and with the cartridge already
// loaded, since the state is judged against its mapper. The refusals come first, so a rejected
// state is left unaltered; values merely out of range are brought into it.
bool mbc_check_state(mbc_extras* state) {
  // The MBC2's nibble window belongs to that mapper alone, and only it has one.
  const bool mbc2 = mbc_window == mbc_ram_window::mbc2_nibbles;
  const auto window = static_cast<mbc_ram_window>(state->window);
  if (window != mbc_ram_window::banked && window != mbc_ram_window::mbc2_nibbles &&
      window != mbc_ram_window::clock_register)
    return false;
  if ((window == mbc_ram_window::mbc2_nibbles) != mbc2) return false;
  if (window == mbc_ram_window::clock_register && mbc_write != mbc_write_mbc3) return false;
  // This indexes arrays of five registers, so anything above 4 would reach past their end.
  state->clock_selected = std::min<uint8_t>(state->clock_selected, register_count - 1);
  for (int i = 0; i < register_count; ++i) {
    state->clock[i] &= register_bits[i];
    state->latched[i] &= register_bits[i];
  }
  state->clock_cycles = std::clamp(state->clock_cycles, int32_t{0}, cycles_per_second - 1);
  return true;
}

// Belongs after mbc_set_params, which turns a clock window back into banked RAM and would undo the
// window restored here.
void mbc_set_state(const mbc_extras& state) {
  mbc_window = static_cast<mbc_ram_window>(state.window);
  mbc_clock_selected = state.clock_selected;
  mbc_clock.clock = state.clock;
  mbc_clock.latched = state.latched;
  mbc_clock.latch_written = state.latch_written;
  mbc_clock.cycles = state.clock_cycles;
  mbc_map_pages();
}
