#include "core/clock.hpp"

int32_t clock_budget = 0;
int32_t clock_budget_start = 0;
int32_t clock_frame_cycles_left = clock_frame_cycles;
int clock_draw = 1;

void clock_begin_frame(int draw) {
  clock_draw = draw;
  lcd_frame_end_flag = 0;
  clock_frame_cycles_left = clock_frame_cycles;
  clock_budget = clock_budget_start = clock_cycles_to_next_event();
}

void clock_end_frame() { lcd_frame_blank = !lcd_frame_end_flag; }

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

void clock_count_to_access(int32_t cycles_into_instruction) {
  clock_advance(clock_budget_start - clock_budget + cycles_into_instruction);
  clock_budget_start = clock_budget - cycles_into_instruction;
}
