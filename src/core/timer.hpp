#pragma once
#include <cstdint>

#include "core/io.hpp"
#include "core/mem.hpp"

// Bound inside the program or library that links the core, so position-independent builds
// address these names directly instead of through the global offset table.
#pragma GCC visibility push(hidden)

constexpr uint8_t timer_tac_running = 0x04;

extern int32_t timer_div_counter;   // clock cycles until DIV next increments
extern int32_t timer_tima_counter;  // clock cycles until TIMA next increments

// Both cycle counters back to 0, as at program start; called before the power-on writes.
void timer_reset();
// The counting done when a counter has run out; the slow paths of timer_tick.
void timer_div_step();
void timer_tima_steps();

[[gnu::always_inline]] inline void timer_tick(int32_t clock_cycles) {
  timer_div_counter -= clock_cycles;
  if (timer_div_counter <= 0) [[unlikely]]
    timer_div_step();
  if (!(mem_io[io_tac] & timer_tac_running)) return;
  timer_tima_counter -= clock_cycles;
  if (timer_tima_counter <= 0) [[unlikely]]
    timer_tima_steps();
}

// TIMA period in clock cycles by TAC bits 0-1: 4096, 262144, 65536, 16384 Hz.
inline constexpr int32_t timer_periods[4] = {1024, 16, 64, 256};
constexpr uint8_t timer_tac_rate_mask = 0x03;

// The timer's only event is a TIMA overflow, which requests its interrupt: DIV and TIMA count
// between events, so their reads bring the timer up to date first. Clock cycles until a
// running TIMA overflows, at least 1 after timer_tick.
[[gnu::always_inline]] inline int32_t timer_cycles_to_event() {
  if (!(mem_io[io_tac] & timer_tac_running)) return io_no_event;
  return timer_tima_counter +
         (0xFF - mem_io[io_tima]) * timer_periods[mem_io[io_tac] & timer_tac_rate_mask];
}

// DIV and both counters as if the 16-bit divider, whose high byte DIV shows, held this value.
void timer_set_divider(uint16_t divider);

// After a state load has put back the timer registers: both counters start a full period, DIV
// keeps its stored value.
void timer_restore();

// What a save state holds of the timer beyond its registers in mem_io: the clock cycles until
// DIV and TIMA next count.
struct timer_state {
  int32_t div_counter;
  int32_t tima_counter;
};
void timer_get_state(timer_state* state);
// Brings both counters into 1..their period (TAC's rate for TIMA); always usable.
bool timer_check_state(timer_state* state);
void timer_set_state(const timer_state& state);
template <class Visit>
void timer_state_fields(timer_state& s, Visit&& visit) {
  visit(s.div_counter);
  visit(s.tima_counter);
}

uint8_t timer_read(uint8_t index);
void timer_write(uint8_t index, uint8_t value);

#pragma GCC visibility pop
