#include "core/timer.hpp"

#include <algorithm>

#include "cpu/cpu.hpp"
#include "sound/sound.hpp"

uint16_t timer_divider = 0;
int32_t timer_overflow_left = 0;

namespace {

constexpr unsigned timer_interrupt = 2;

// The divider bit whose falling edge TIMA counts, as a mask; 0 while TAC stops the timer.
uint32_t counted_bit(uint8_t tac) {
  if (!(tac & timer_tac_running)) return 0;
  return 1u << (timer_shifts[tac & timer_tac_rate_mask] - 1);
}

void increment_tima() {
  if (++mem_io[io_tima] == 0) timer_overflow_left = timer_overflow_cycles;
}

// Runs an overflow in progress on by some clock cycles; the reload falls in them when the
// zero cycle ends there.
void run_overflow(uint32_t clock_cycles) {
  const int32_t left = timer_overflow_left;
  if (left > timer_reload_cycles && uint32_t(left - timer_reload_cycles) <= clock_cycles) {
    mem_io[io_tima] = mem_io[io_tma];
    cpu_trigger_irq(timer_interrupt);
  }
  timer_overflow_left = clock_cycles >= uint32_t(left) ? 0 : left - int32_t(clock_cycles);
}

}  // namespace

void timer_reset() {
  timer_divider = 0;
  timer_overflow_left = 0;
}

// An overflow ends 8 clock cycles after its edge and the next edge comes at least 16 after it,
// so the stretch is the rest of an overflow, then edges, each overflow run out before the next.
void timer_count(uint32_t divider_before, uint32_t clock_cycles) {
  if (timer_overflow_left) run_overflow(clock_cycles);
  const uint8_t tac = mem_io[io_tac];
  if (!(tac & timer_tac_running)) return;
  const unsigned shift = timer_shifts[tac & timer_tac_rate_mask];
  const uint32_t period = 1u << shift;
  const uint32_t end = divider_before + clock_cycles;
  uint32_t edges = (end >> shift) - (divider_before >> shift);
  uint32_t first_edge = period - (divider_before & (period - 1));  // cycles into the stretch
  while (edges) {
    const uint32_t to_overflow = 0x100u - mem_io[io_tima];
    if (edges < to_overflow) {
      mem_io[io_tima] = static_cast<uint8_t>(mem_io[io_tima] + edges);
      return;
    }
    const uint32_t overflow_edge = first_edge + (to_overflow - 1) * period;
    mem_io[io_tima] = 0;
    timer_overflow_left = timer_overflow_cycles;
    run_overflow(clock_cycles - overflow_edge);
    edges -= to_overflow;
    first_edge = overflow_edge + period;
  }
}

void timer_set_divider(uint16_t divider) {
  timer_divider = divider;
  mem_io[io_div] = static_cast<uint8_t>(divider >> 8);
  timer_overflow_left = 0;
  sound_divider_set(divider);
}

void timer_restore() { timer_set_divider(static_cast<uint16_t>(mem_io[io_div] << 8)); }

void timer_get_state(timer_state* state) {
  state->divider = timer_divider;
  state->overflow_left = static_cast<uint8_t>(timer_overflow_left);
}

bool timer_check_state(timer_state* state) {
  if (state->overflow_left > timer_overflow_cycles) state->overflow_left = timer_overflow_cycles;
  return true;
}

// DIV is the divider's high byte, so it comes with it.
void timer_set_state(const timer_state& state) {
  timer_divider = state.divider;
  mem_io[io_div] = static_cast<uint8_t>(state.divider >> 8);
  timer_overflow_left = state.overflow_left;
}

uint8_t timer_read(uint8_t index) { return mem_io[index]; }

// The timer has been brought up to the write's clock cycle.
void timer_write(uint8_t index, uint8_t value) {
  switch (index) {
    case io_div: {
      // Clearing the divider makes the counted bit fall if it was 1.
      const bool counted_high = timer_divider & counted_bit(mem_io[io_tac]);
      sound_divider_reset();
      timer_divider = 0;
      mem_io[io_div] = 0;
      if (counted_high) increment_tima();
      break;
    }
    case io_tac: {
      // TIMA counts the falling edges of (counted bit AND enable): stopping the timer or
      // selecting a bit that is 0 while the old one is 1 counts one.
      const bool before = timer_divider & counted_bit(mem_io[io_tac]);
      mem_io[io_tac] = value;
      if (before && !(timer_divider & counted_bit(value))) increment_tima();
      break;
    }
    case io_tima:
      // In the zero cycle a write cancels the reload and its interrupt; in the reload cycle
      // TMA wins.
      if (timer_overflow_left > timer_reload_cycles)
        timer_overflow_left = 0;
      else if (timer_overflow_left)
        break;
      mem_io[io_tima] = value;
      break;
    case io_tma:
      mem_io[io_tma] = value;
      if (timer_overflow_left && timer_overflow_left <= timer_reload_cycles)
        mem_io[io_tima] = value;
      break;
    default:
      mem_io[index] = value;
      break;
  }
}
