#pragma once
#include <cstdint>

#include "core/io.hpp"
#include "core/mem.hpp"

// Bound inside the program or library that links the core, so position-independent builds
// address these names directly instead of through the global offset table.
#pragma GCC visibility push(hidden)

constexpr uint8_t timer_tac_running = 0x04;
constexpr uint8_t timer_tac_rate_mask = 0x03;

// The 16-bit divider counts clock cycles; DIV (kept in mem_io) is its high byte. TIMA counts
// the falling edges of one divider bit while TAC bit 2 is set: bit 9, 3, 5 or 7 by TAC bits 0-1,
// an edge every 1024, 16, 64 or 256 clock cycles. timer_shifts holds log2 of those periods.
extern uint16_t timer_divider;
// After TIMA overflows it reads 0 for one machine cycle (8 down to 5 here), then TMA is loaded
// and the interrupt requested at the start of the next (4 down to 1, the reload cycle); 0 when
// no overflow is in progress. Counts clock cycles down.
extern int32_t timer_overflow_left;
inline constexpr uint8_t timer_shifts[4] = {10, 4, 6, 8};
constexpr int32_t timer_overflow_cycles = 8;
constexpr int32_t timer_reload_cycles = 4;  // the reload cycle's part of timer_overflow_left

// What a save state holds of the timer beyond its registers.
struct timer_state {
  uint16_t divider;
  uint8_t overflow_left;
};
void timer_get_state(timer_state* state);
bool timer_check_state(timer_state* state);
void timer_set_state(const timer_state& state);
template <class Visit>
void timer_state_fields(timer_state& s, Visit&& visit) {
  visit(s.divider);
  visit(s.overflow_left);
}

// Divider and overflow back to 0, as at program start; called before the power-on writes.
void timer_reset();
// The counting of a stretch in which TIMA counts or an overflow is in progress: the slow path
// of timer_tick, from the divider value before the stretch.
void timer_count(uint32_t divider_before, uint32_t clock_cycles);

[[gnu::always_inline]] inline void timer_tick(int32_t clock_cycles) {
  const uint32_t before = timer_divider;
  const uint32_t after = before + static_cast<uint32_t>(clock_cycles);
  timer_divider = static_cast<uint16_t>(after);
  mem_io[io_div] = static_cast<uint8_t>(after >> 8);
  const uint8_t tac = mem_io[io_tac];
  const unsigned shift = timer_shifts[tac & timer_tac_rate_mask];
  if (((tac & timer_tac_running) && (after >> shift) != (before >> shift)) ||
      timer_overflow_left) [[unlikely]]
    timer_count(before, static_cast<uint32_t>(clock_cycles));
}

// The timer's only event is the interrupt request at an overflow's reload: DIV and TIMA count
// between events, so their reads bring the timer up to date first. Clock cycles until it, at
// least 1 after timer_tick.
[[gnu::always_inline]] inline int32_t timer_cycles_to_event() {
  if (timer_overflow_left > timer_reload_cycles) return timer_overflow_left - timer_reload_cycles;
  const uint8_t tac = mem_io[io_tac];
  if (!(tac & timer_tac_running)) return io_no_event;
  const unsigned shift = timer_shifts[tac & timer_tac_rate_mask];
  const int32_t period = int32_t{1} << shift;
  const int32_t to_edge = period - (timer_divider & (period - 1));
  return to_edge + ((0xFF - mem_io[io_tima]) << shift) + timer_reload_cycles;
}

// DIV as the high byte of this divider value, with no overflow in progress.
void timer_set_divider(uint16_t divider);

// After a state load without a timer record has put back the registers: the divider from DIV.
void timer_restore();

uint8_t timer_read(uint8_t index);
void timer_write(uint8_t index, uint8_t value);

#pragma GCC visibility pop
