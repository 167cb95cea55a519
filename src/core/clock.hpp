#pragma once
#include <algorithm>
#include <cstdint>

#include "core/io.hpp"
#include "core/timer.hpp"
#include "lcd/lcd.hpp"

// Bound inside the program or library that links the core, so position-independent builds
// address these names directly instead of through the global offset table.
#pragma GCC visibility push(hidden)

// Clock cycles of one LCD frame. A frame ends when the LCD enters V-blank; with the LCD off
// it ends this long after it began, and no frame lasts longer than two of these.
constexpr int32_t clock_frame_cycles = 70224;

// The one owner of time. The CPU runs clock cycles off clock_budget, the clock cycles left
// until the next event of a timed unit (LCD, timer, OAM DMA) or the frame's end falls due. Their
// difference from clock_budget_start, the budget when last set, is the clock cycles the CPU
// has run that the units have not been given yet. The step loop keeps the budget in a local
// and writes it back before any opcode that can reach the I/O page.
extern int32_t clock_budget;
extern int32_t clock_budget_start;
// Clock cycles until the frame ends while the LCD is off, and then, once, until it ends at the
// latest while the LCD is on.
extern int32_t clock_frame_cycles_left;
extern int clock_draw;                   // 0: the LCD renders no lines this frame
extern int32_t clock_last_frame_cycles;  // clock cycles the last ended frame ran
// The clock cycle of the frame that the lazy units stand at: exact after any sync or catch-up,
// as at every I/O access.
int32_t clock_cycles_into_frame();
// The budget at which the LCD's next mode end falls due, event or not (0 when that is the
// budget's end): an I/O read at or past it brings the units up to its cycle first.
extern int32_t clock_read_limit;
// The timer and the frame's count change nothing between their events that anything but a
// timer register read sees, so an event sync gives them their clock cycles only when one of
// their events falls due, the frame ends or an I/O access comes. clock_lazy_left counts down
// from the LCD's time to the earliest of their next events, from clock_lazy_due when they were
// last given their cycles; the difference is what they are behind. OAM DMA advances with the
// LCD at every sync.
extern int32_t clock_lazy_left;
extern int32_t clock_lazy_due;

// Each timed unit tells its clock cycles to its next event, at least 1 after it has advanced,
// and advances by any number of clock cycles, running its events on the way; a new one adds a
// line to clock_catch_up and a term to its minimum, or, if it must advance at every sync, a
// line to clock_sync and clock_advance. The frame's part is 0 or less only once the frame has
// ended.

// The frame's count has run out: with the LCD on the frame goes on to V-blank, for at most
// one frame's clock cycles more.
void clock_frame_time_up();

// Gives the timer and the frame's count the clock cycles they are behind; returns the
// clock cycles to the earliest of their next events.
[[gnu::always_inline]] inline int32_t clock_catch_up() {
  const int32_t behind = clock_lazy_due - clock_lazy_left;
  timer_tick(behind);
  clock_frame_cycles_left -= behind;
  if (clock_frame_cycles_left <= 0) [[unlikely]]
    clock_frame_time_up();
  const int32_t next = std::min(timer_cycles_to_event(), clock_frame_cycles_left);
  clock_lazy_left = clock_lazy_due = next;
  return next;
}
// OAM DMA goes first: the LCD asks it whether it held the sprite table at the mode ends it runs.
[[gnu::always_inline]] inline void clock_advance(int32_t clock_cycles) {
  clock_lazy_left -= clock_cycles;
  io_dma_tick(clock_cycles);
  lcd_tick(clock_cycles, clock_draw);
  clock_catch_up();
}

// Starts a frame of at most clock_frame_cycles; draw = 0 renders no lines.
void clock_begin_frame(int draw);
// True once the LCD has entered V-blank or the frame has run its full length.
[[gnu::always_inline]] inline bool clock_frame_ended() {
  return lcd_frame_end_flag || clock_frame_cycles_left <= 0;
}
// After the frame has ended: a frame the LCD did not end shows a blank screen; every unit
// stands at the frame's end.
void clock_end_frame();
// Gives the units the clock cycles run since they were last brought up to date, running every
// event that falls due on the way, and sets the budget to the next event. True once the frame
// has ended.
bool clock_sync();
// Brings the units up to an I/O access cycles_into_instruction clock cycles after the start of
// the current instruction, which the CPU has not yet taken off the budget. The budget is left
// so that the step right after this instruction syncs again and runs the interrupt check.
void clock_sync_to_access(int32_t cycles_into_instruction);
// Brings the LCD up to a read cycles_into_instruction clock cycles into the current
// instruction, before which no event falls due, running the mode ends on the way; the budget
// to the next event stays as it is.
void clock_lcd_to_read(int32_t cycles_into_instruction);
// The same for every unit: before the access they only count, apart from the LCD's mode ends.
void clock_count_to_access(int32_t cycles_into_instruction);
// A read changes no unit. Most registers change only at events, and LY and STAT at mode ends
// too, so the read needs the units brought up to its cycle only when one falls due before it;
// a register that counts between them (DIV, TIMA) always does.
[[gnu::always_inline]] inline void clock_sync_to_read(int32_t cycles_into_instruction,
                                                      bool counts_between_events) {
  if (clock_budget <= cycles_into_instruction)
    clock_sync_to_access(cycles_into_instruction);
  else if (counts_between_events)
    clock_count_to_access(cycles_into_instruction);
  else if (clock_budget - clock_read_limit <= cycles_into_instruction)
    clock_lcd_to_read(cycles_into_instruction);
}

// True when no event and no LCD mode end falls due before a read cycles_into_instruction clock
// cycles into the current instruction: a register that changes only at those reads as stored,
// with no sync.
[[gnu::always_inline]] inline bool clock_read_is_current(int32_t cycles_into_instruction) {
  return clock_budget - clock_read_limit > cycles_into_instruction;
}

// What a save state holds of the clock: the budget and the lazy units' count, and the frames
// run since the cartridge was loaded, which set how many samples of sound each frame gives.
// Between frames (where states are taken) the units stand at the CPU's cycle and the next
// frame sets the budget afresh; a state taken inside a frame resumes with the budget as it was.
struct clock_state {
  int32_t budget;
  int32_t budget_start;
  int32_t frame_cycles_left;
  int32_t lazy_left;
  int32_t lazy_due;
  int32_t read_limit;
  uint64_t frames_run;
  int32_t last_frame_cycles;
  uint8_t frame_lengthened;  // the frame's count has run out once with the LCD on
};
void clock_get_state(clock_state* state);
// Brings the counts into what a frame can hold; always usable.
bool clock_check_state(clock_state* state);
void clock_set_state(const clock_state& state);
template <class Visit>
void clock_state_fields(clock_state& s, Visit&& visit) {
  visit(s.budget);
  visit(s.budget_start);
  visit(s.frame_cycles_left);
  visit(s.lazy_left);
  visit(s.lazy_due);
  visit(s.read_limit);
  visit(s.frames_run);
  visit(s.last_frame_cycles);
  visit(s.frame_lengthened);
}

#pragma GCC visibility pop
