#include "core/clock.hpp"

#include <algorithm>

#include "core/timer.hpp"
#include "lcd/lcd.hpp"

int32_t clock_budget = 0;
int32_t clock_budget_start = 0;

namespace {

int32_t frame_cycles_left = clock_frame_cycles;  // clock cycles until the frame ends at the latest
int draw_lines = 1;

}  // namespace

// A new timed unit adds its cycles to its next event here and its advance to clock_advance.
int32_t clock_cycles_to_next_event() {
  return std::max(std::min({lcd_cycles_to_event(), timer_cycles_to_event(), frame_cycles_left}), 1);
}

void clock_advance(int32_t clock_cycles) {
  // Each stretch ends at the next event at the latest, so every unit sees the others' events
  // in order and no counter runs past more than one of its own.
  while (clock_cycles > 0) {
    const int32_t stretch = std::min(clock_cycles, clock_cycles_to_next_event());
    lcd_tick(stretch, draw_lines);
    timer_tick(stretch);
    frame_cycles_left -= stretch;
    clock_cycles -= stretch;
  }
}

void clock_begin_frame(int draw) {
  draw_lines = draw;
  lcd_frame_end_flag = 0;
  frame_cycles_left = clock_frame_cycles;
  clock_budget = clock_budget_start = clock_cycles_to_next_event();
}

bool clock_frame_ended() { return lcd_frame_end_flag || frame_cycles_left <= 0; }

bool clock_sync() {
  clock_advance(clock_budget_start - clock_budget);
  clock_budget = clock_budget_start = clock_cycles_to_next_event();
  return clock_frame_ended();
}

void clock_sync_to_access(int32_t cycles_into_instruction) {
  clock_advance(clock_budget_start - clock_budget + cycles_into_instruction);
  // The units now stand cycles_into_instruction past the start of the instruction, whose
  // whole length the CPU takes off the budget afterwards: that leaves the rest of it to the
  // next sync, which then falls due at once.
  clock_budget_start = 0;
  clock_budget = cycles_into_instruction;
}
