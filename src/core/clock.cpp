#include "core/clock.hpp"

#include "core/emu.hpp"
#include "sound/sound.hpp"

int32_t clock_budget = 0;
int32_t clock_budget_start = 0;
int32_t clock_frame_cycles_left = clock_frame_cycles;
int clock_draw = 1;
int32_t clock_last_frame_cycles = 0;
int32_t clock_lazy_left = 0;
int32_t clock_lazy_due = 0;
int32_t clock_read_limit = 0;

namespace {

bool frame_lengthened = false;  // the frame's count has run out once with the LCD on

// Sets the budget to the next event, that of the LCD or lazy_next, the next of the others.
void set_budget(int32_t lazy_next) {
  const int32_t budget = std::min({lcd_cycles_to_event(), lazy_next, io_dma_cycles_to_event()});
  clock_budget = clock_budget_start = budget;
  clock_read_limit = std::max(budget - lcd_cycles_to_mode_end(), 0);
}

}  // namespace

void clock_frame_time_up() {
  if (frame_lengthened || !lcd_display_on()) return;
  frame_lengthened = true;
  clock_frame_cycles_left += clock_frame_cycles;
}

int32_t clock_cycles_into_frame() {
  return (frame_lengthened ? 2 : 1) * clock_frame_cycles - clock_frame_cycles_left;
}

void clock_begin_frame(int draw) {
  clock_draw = draw;
  lcd_frame_end_flag = 0;
  lcd_switched_on_in_frame = 0;
  frame_lengthened = false;
  clock_frame_cycles_left = clock_frame_cycles;
  // Sound runs only when it is accessed and at the frame's end, counting from the frame's start.
  sound_begin_frame();
  set_budget(clock_catch_up());
}

void clock_end_frame() {
  clock_catch_up();
  clock_last_frame_cycles =
      (frame_lengthened ? 2 : 1) * clock_frame_cycles - clock_frame_cycles_left;
  sound_end_frame(clock_last_frame_cycles);
  lcd_frame_blank = !lcd_frame_end_flag || lcd_switched_on_in_frame;
}

bool clock_sync() {
  const int32_t clock_cycles = clock_budget_start - clock_budget;
  clock_lazy_left -= clock_cycles;
  io_dma_tick(clock_cycles);
  lcd_tick(clock_cycles, clock_draw);
  if (clock_lazy_left > 0) [[likely]] {
    // The frame's count, behind by less than its cycles left, has not run out.
    set_budget(clock_lazy_left);
    return lcd_frame_end_flag;
  }
  set_budget(clock_catch_up());
  return clock_frame_ended();
}

void clock_sync_to_access(int32_t cycles_into_instruction) {
  clock_advance(clock_budget_start - clock_budget + cycles_into_instruction);
  // The units now stand cycles_into_instruction past the start of the instruction, whose
  // whole length the CPU takes off the budget afterwards: that leaves the rest of it to the
  // next sync, which then falls due at once. The access may be a write that changes the
  // timer's next event, so that sync catches the timer up and asks it again; a read later in
  // the instruction syncs again.
  clock_budget_start = 0;
  clock_budget = cycles_into_instruction;
  clock_lazy_left = clock_lazy_due = 0;
  clock_read_limit = 0;
}

void clock_lcd_to_read(int32_t cycles_into_instruction) {
  const int32_t clock_cycles = clock_budget_start - clock_budget + cycles_into_instruction;
  clock_lazy_left -= clock_cycles;
  io_dma_tick(clock_cycles);
  lcd_tick(clock_cycles, clock_draw);
  // The budget counts on from the read, where the LCD now stands.
  clock_budget_start = clock_budget - cycles_into_instruction;
  clock_read_limit = std::max(clock_budget_start - lcd_cycles_to_mode_end(), 0);
}

void clock_count_to_access(int32_t cycles_into_instruction) {
  clock_lcd_to_read(cycles_into_instruction);
  clock_catch_up();
}

void clock_get_state(clock_state* state) {
  state->budget = clock_budget;
  state->budget_start = clock_budget_start;
  state->frame_cycles_left = clock_frame_cycles_left;
  state->lazy_left = clock_lazy_left;
  state->lazy_due = clock_lazy_due;
  state->read_limit = clock_read_limit;
  state->frames_run = emu_frames_run();
  state->last_frame_cycles = clock_last_frame_cycles;
  state->frame_lengthened = frame_lengthened;
}

bool clock_check_state(clock_state* state) {
  const auto fit = [](int32_t& value) {
    value = std::clamp(value, -2 * clock_frame_cycles, 2 * clock_frame_cycles);
  };
  for (int32_t* value : {&state->budget, &state->budget_start, &state->frame_cycles_left,
                         &state->lazy_left, &state->lazy_due, &state->read_limit,
                         &state->last_frame_cycles})
    fit(*value);
  state->last_frame_cycles = std::max(state->last_frame_cycles, int32_t{0});
  state->frame_lengthened = state->frame_lengthened != 0;
  // Cycles the CPU ran that the units have not been given: never negative.
  state->budget = std::min(state->budget, state->budget_start);
  state->lazy_left = std::min(state->lazy_left, state->lazy_due);
  state->read_limit = std::max(state->read_limit, int32_t{0});
  return true;
}

void clock_set_state(const clock_state& state) {
  clock_budget = state.budget;
  clock_budget_start = state.budget_start;
  clock_frame_cycles_left = state.frame_cycles_left;
  clock_lazy_left = state.lazy_left;
  clock_lazy_due = state.lazy_due;
  clock_read_limit = state.read_limit;
  emu_set_frames_run(state.frames_run);
  clock_last_frame_cycles = state.last_frame_cycles;
  frame_lengthened = state.frame_lengthened;
}
