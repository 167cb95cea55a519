#include "core/timer.hpp"

#include "cpu/cpu.hpp"
#include "sound/sound.hpp"

int32_t timer_div_counter = 0;
int32_t timer_tima_counter = 0;

namespace {

constexpr int32_t div_period = 256;  // clock cycles per DIV increment
constexpr unsigned timer_interrupt = 2;

int32_t tima_period() { return timer_periods[mem_io[io_tac] & timer_tac_rate_mask]; }

}  // namespace

void timer_reset() {
  timer_div_counter = 0;
  timer_tima_counter = 0;
}

// Every full period the stretch covers counts, so an advance of any length is exact.
void timer_div_step() {
  while (timer_div_counter <= 0) {
    timer_div_counter += div_period;
    ++mem_io[io_div];
  }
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

void timer_set_divider(uint16_t divider) {
  mem_io[io_div] = static_cast<uint8_t>(divider >> 8);
  timer_div_counter = div_period - (divider & (div_period - 1));
  const int32_t period = tima_period();
  timer_tima_counter = period - (divider & (period - 1));
  sound_divider_set(divider);
}

void timer_restore() {
  timer_div_counter = div_period;
  timer_tima_counter = tima_period();
}

uint8_t timer_read(uint8_t index) { return mem_io[index]; }

void timer_write(uint8_t index, uint8_t value) {
  switch (index) {
    case io_div:
      // DIV is the top of a counter that any write clears; TIMA counts from the same counter,
      // so both periods start again at the write. The sound's frame sequencer counts from it.
      sound_divider_reset();
      mem_io[io_div] = 0;
      timer_div_counter = div_period;
      timer_tima_counter = tima_period();
      break;
    case io_tac:
      timer_tima_counter = timer_periods[value & timer_tac_rate_mask];
      mem_io[io_tac] = value;
      break;
    default:
      mem_io[index] = value;
      break;
  }
}
