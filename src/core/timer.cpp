#include "core/timer.hpp"

#include <array>

#include "cpu/cpu.hpp"

int32_t timer_div_counter = 0;
int32_t timer_tima_counter = 0;

namespace {

constexpr int32_t div_period = 256;  // clock cycles per DIV increment
constexpr uint8_t tac_rate_mask = 0x03;
constexpr unsigned timer_interrupt = 2;
// TIMA period in clock cycles by TAC bits 0-1: 4096, 262144, 65536, 16384 Hz.
constexpr std::array<int32_t, 4> timer_periods{1024, 16, 64, 256};

int32_t tima_period() { return timer_periods[mem_io[io_tac] & tac_rate_mask]; }

}  // namespace

void timer_reset() {
  timer_div_counter = 0;
  timer_tima_counter = 0;
}

// One DIV step per call; a larger excess is worked off by the following calls.
void timer_div_step() {
  if (timer_div_counter > 0) return;
  timer_div_counter += div_period;
  ++mem_io[io_div];
}

// Every full period the step covers counts, so short periods keep their rate.
void timer_tima_steps() {
  while (timer_tima_counter <= 0) {
    timer_tima_counter += tima_period();
    if (++mem_io[io_tima] == 0) [[unlikely]] {
      mem_io[io_tima] = mem_io[io_tma];
      cpu_trigger_irq(timer_interrupt);
    }
  }
}

// Steps of 4 clock cycles from a DIV counter in 1..256 keep it there, so their DIV steps can be
// counted at once; the TIMA steps can while none of them overflows.
int32_t timer_idle_limit() {
  if (timer_div_counter <= 0 || timer_div_counter > div_period) return 0;
  constexpr int32_t no_limit = 1 << 30;
  if (!(mem_io[io_tac] & timer_tac_running)) return no_limit;
  if (timer_tima_counter <= 0) return 0;
  const int32_t to_overflow = timer_tima_counter + (0xFF - mem_io[io_tima]) * tima_period();
  return to_overflow - 1;
}

void timer_skip_idle(int32_t clock_cycles) {
  timer_div_counter -= clock_cycles;
  while (timer_div_counter <= 0) {
    timer_div_counter += div_period;
    ++mem_io[io_div];
  }
  if (!(mem_io[io_tac] & timer_tac_running)) return;
  timer_tima_counter -= clock_cycles;
  const int32_t period = tima_period();
  while (timer_tima_counter <= 0) {
    timer_tima_counter += period;
    ++mem_io[io_tima];
  }
}

void timer_set_divider(uint16_t divider) {
  mem_io[io_div] = static_cast<uint8_t>(divider >> 8);
  timer_div_counter = div_period - (divider & (div_period - 1));
  const int32_t period = tima_period();
  timer_tima_counter = period - (divider & (period - 1));
}

uint8_t timer_read(uint8_t index) { return mem_io[index]; }

void timer_write(uint8_t index, uint8_t value) {
  switch (index) {
    case io_div:
      mem_io[io_div] = 0;
      break;
    case io_tac:
      // The steps before this one counted at the old rate.
      cpu_catch_up_counters();
      timer_tima_counter = timer_periods[value & tac_rate_mask];
      mem_io[io_tac] = value;
      break;
    default:
      mem_io[index] = value;
      break;
  }
}
