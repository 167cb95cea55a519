#include <algorithm>

#include "colorit/colorit.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "cpu/cpu.hpp"
#include "lcd/lcd.hpp"
#include "lcd/registers.hpp"

int32_t lcd_cycles_left = 0;
int32_t lcd_quiet_cycles = 0;
uint8_t lcd_window_line = 0;
int lcd_frame_end_flag = 0;
int lcd_switched_on_in_frame = 0;
bool lcd_oam_held = false;

namespace {

// Mode lengths in clock cycles; a line is 456 clock cycles.
constexpr int32_t oam_search_cycles = 80;
constexpr int32_t transfer_cycles = 172;
constexpr int32_t hblank_cycles = 204;
constexpr int32_t line_cycles = 456;
// Line 153 shows LY 153 only this long, then LY 0 until line 0 begins.
constexpr int32_t line_153_cycles_at_153 = 4;

constexpr uint8_t last_visible_line = 143;
constexpr uint8_t first_vblank_line = 144;
constexpr uint8_t last_line = 153;

constexpr unsigned irq_vblank = 0;
constexpr unsigned irq_lcd_stat = 1;

bool display_on = false;  // LCDC bit 7 as last switched; while off the LCD only times frames
bool stat_line = false;   // the OR of the enabled STAT conditions as last evaluated
// Line 0 after switching on has no OAM search: it shows mode 0 for that time, then mode 3.
bool line_after_switch_on = false;
// While switched off the LCD has no event; the clock ends its frames.
constexpr int32_t switched_off_cycles = io_no_event;

void set_mode(uint8_t mode) {
  mem_io[io_stat] = static_cast<uint8_t>((mem_io[io_stat] & ~stat_mode_mask) | mode);
}

void compare_ly() {
  const bool equal = mem_io[io_ly] == mem_io[io_lyc];
  mem_io[io_stat] =
      static_cast<uint8_t>((mem_io[io_stat] & ~stat_coincidence) | (equal ? stat_coincidence : 0));
}

// Sources 3-5 select modes 0-2; mode 3 has none.
bool stat_conditions(uint8_t stat) {
  const uint8_t mode = stat & stat_mode_mask;
  const bool mode_source =
      mode != lcd_mode_transfer && !line_after_switch_on && (stat & (stat_hblank_source << mode));
  return mode_source || ((stat & stat_lyc_source) && (stat & stat_coincidence));
}

// LCD STAT is requested only when the line rises; while it stays high nothing more is.
void drive_stat_line(bool level) {
  if (level && !stat_line) cpu_trigger_irq(irq_lcd_stat);
  stat_line = level;
}

void update_stat_line() { drive_stat_line(stat_conditions(mem_io[io_stat])); }

// stat_conditions for a mode the LCD has just entered at a mode end, past the first line after
// switching on.
template <uint8_t mode>
void update_stat_line_in() {
  const uint8_t stat = mem_io[io_stat];
  bool level = (stat & stat_lyc_source) && (stat & stat_coincidence);
  if constexpr (mode != lcd_mode_transfer) level = level || (stat & (stat_hblank_source << mode));
  drive_stat_line(level);
}

// The mode end the LCD is counting down to; each one sets the next, and lcd_quiet_cycles.
void (*next_mode_end)();

// STAT sources that can request LCD STAT at the start of a line's OAM search.
constexpr uint8_t line_start_sources = stat_oam_source | stat_lyc_source;

// lcd_quiet_cycles while the end of a line's H-blank is next: the start of the next line
// requests nothing unless it is line 144 or one of those sources is enabled, and the start
// of its mode 3 never does.
int32_t quiet_cycles_to_hblank_end() {
  if (mem_io[io_ly] == last_visible_line || (mem_io[io_stat] & line_start_sources)) return 0;
  return oam_search_cycles + transfer_cycles;
}

// lcd_run_mode_ends's draw: 0 renders nothing.
int draw_lines = 1;

// The next period follows the last one without a gap, so an overshoot carries over.
void begin_period(int32_t cycles) { lcd_cycles_left += cycles; }

// A period ends on the cycle its counter goes below 0, which is the new period's first cycle.
// This one's first cycle is the next one, rather than where the last period was due to end.
void restart_periods(int32_t cycles) { lcd_cycles_left = cycles - 1; }

void end_transfer();
void end_hblank();
void end_vblank_period();

// The line observer, and the mode end that calls it before end_transfer: the plain one while
// there is none, so that an unobserved line costs nothing.
void (*line_observer)() = nullptr;
void end_observed_transfer() {
  line_observer();
  end_transfer();
}
void (*observed_transfer_end)() = end_transfer;

void end_oam_search() {
  set_mode(lcd_mode_transfer);
  begin_period(transfer_cycles);
  update_stat_line_in<lcd_mode_transfer>();
  next_mode_end = observed_transfer_end;
  lcd_quiet_cycles = 0;
}

void end_transfer() {
  // The line's OAM search ran from 252 to 172 clock cycles before this mode end, which was
  // -lcd_cycles_left - 1 clock cycles ago.
  const int32_t ago = -lcd_cycles_left - 1;
  lcd_oam_held = io_dma_blocked_oam(ago + oam_search_cycles + transfer_cycles, ago + transfer_cycles);
  set_mode(lcd_mode_hblank);
  begin_period(hblank_cycles);
  update_stat_line_in<lcd_mode_hblank>();
  next_mode_end = end_hblank;
  lcd_quiet_cycles = quiet_cycles_to_hblank_end();
  if (draw_lines) lcd_draw_line();
}

// The end of line 0's first part after switching on, which shows mode 0 in place of the OAM
// search.
void end_first_hblank() {
  line_after_switch_on = false;
  end_oam_search();
}

void end_hblank() {
  const uint8_t ly = static_cast<uint8_t>(mem_io[io_ly] + 1);
  mem_io[io_ly] = ly;
  compare_ly();
  if (ly != first_vblank_line) {
    set_mode(lcd_mode_oam_search);
    begin_period(oam_search_cycles);
    update_stat_line_in<lcd_mode_oam_search>();
    next_mode_end = end_oam_search;
    lcd_quiet_cycles = transfer_cycles;
    return;
  }
  cpu_trigger_irq(irq_vblank);
  lcd_frame_end_flag = 1;
  ColorIt_vblank();
  set_mode(lcd_mode_vblank);
  begin_period(line_cycles);
  next_mode_end = end_vblank_period;
  lcd_quiet_cycles = 0;
  // V-blank begins as an OAM search would, so that source counts for this moment too.
  drive_stat_line(stat_conditions(mem_io[io_stat]) || (mem_io[io_stat] & stat_oam_source));
  update_stat_line();
}

void end_vblank_period() {
  const uint8_t ly = mem_io[io_ly];
  if (ly == 0) {  // the end of line 153, which reads LY 0 after its start
    lcd_begin();
    set_mode(lcd_mode_oam_search);
    begin_period(oam_search_cycles);
    next_mode_end = end_oam_search;
    lcd_quiet_cycles = transfer_cycles;
  } else if (ly == last_line) {
    mem_io[io_ly] = 0;
    compare_ly();
    begin_period(line_cycles - line_153_cycles_at_153);
  } else {
    mem_io[io_ly] = static_cast<uint8_t>(ly + 1);
    compare_ly();
    begin_period(ly + 1 == last_line ? line_153_cycles_at_153 : line_cycles);
  }
  update_stat_line();
}

void end_switched_off_period() { begin_period(switched_off_cycles); }

}  // namespace

void lcd_set_line_observer(void (*observer)()) {
  line_observer = observer;
  observed_transfer_end = observer ? end_observed_transfer : end_transfer;
}

namespace {

// The mode end that follows the display state, the STAT mode and the switch-on line, after
// they were set as a whole.
void select_next_mode_end() {
  static constexpr void (*by_mode[4])() = {end_hblank, end_vblank_period, end_oam_search,
                                             end_transfer};
  static constexpr int32_t quiet_by_mode[4] = {0, 0, transfer_cycles, 0};
  const uint8_t mode = mem_io[io_stat] & stat_mode_mask;
  if (!display_on) {
    next_mode_end = end_switched_off_period;
    lcd_quiet_cycles = 0;
  } else if (line_after_switch_on) {
    next_mode_end = end_first_hblank;
    lcd_quiet_cycles = transfer_cycles;
  } else {
    next_mode_end = by_mode[mode];
    lcd_quiet_cycles =
        mode == lcd_mode_hblank ? quiet_cycles_to_hblank_end() : quiet_by_mode[mode];
  }
}

// With the LCD off, LY and STAT rest at 0 and the LCD has no event.
void rest_switched_off() {
  mem_io[io_ly] = 0;
  mem_io[io_stat] &= static_cast<uint8_t>(~(stat_mode_mask | stat_coincidence));
  stat_line = false;
  line_after_switch_on = false;
  restart_periods(switched_off_cycles);
  next_mode_end = end_switched_off_period;
  lcd_quiet_cycles = 0;
}

// Takes the display state from LCDC as the registers hold it; switched off, the LCD rests.
// True when it is on.
bool take_display_from_lcdc() {
  display_on = mem_io[io_lcdc] & lcdc_display_on;
  line_after_switch_on = false;
  if (!display_on) rest_switched_off();
  return display_on;
}

}  // namespace

void lcd_init() {
  lcd_cycles_left = 0;
  mem_io[io_ly] = 0;
  display_on = false;
  stat_line = false;
  line_after_switch_on = false;
  lcd_frame_blank = 0;
  select_next_mode_end();
  // Every load starts from the same blank picture, whatever the previous cartridge showed.
  std::fill_n(lcd_draw_init(), lcd_height * lcd_buffer_width, uint16_t{0});
}

void lcd_begin() { lcd_window_line = 0; }

bool lcd_display_on() { return display_on; }

void lcd_switch_on() {
  display_on = true;
  lcd_switched_on_in_frame = 1;
  lcd_begin();
  mem_io[io_ly] = 0;
  set_mode(lcd_mode_hblank);
  line_after_switch_on = true;
  compare_ly();
  restart_periods(oam_search_cycles);
  next_mode_end = end_first_hblank;
  lcd_quiet_cycles = transfer_cycles;
  update_stat_line();
}

void lcd_switch_off() {
  display_on = false;
  rest_switched_off();
}

void lcd_enter_post_boot_state() {
  if (!take_display_from_lcdc()) return;
  // The boot ROM hands over in line 153 just after LY has turned 0.
  mem_io[io_ly] = 0;
  set_mode(lcd_mode_vblank);
  compare_ly();
  restart_periods(line_cycles - line_153_cycles_at_153);
  next_mode_end = end_vblank_period;
  lcd_quiet_cycles = 0;
  stat_line = stat_conditions(mem_io[io_stat]);
}

void lcd_restore() {
  if (!take_display_from_lcdc()) return;
  // The position inside the mode is not stored; the mode only must not outlast its length.
  static constexpr int32_t longest[4] = {hblank_cycles, line_cycles, oam_search_cycles,
                                         transfer_cycles};
  const int32_t mode_cycles = longest[mem_io[io_stat] & stat_mode_mask];
  lcd_cycles_left = std::clamp(lcd_cycles_left, int32_t{0}, mode_cycles - 1);
  if (mem_io[io_ly] > last_line) mem_io[io_ly] = last_line;
  compare_ly();
  select_next_mode_end();
  stat_line = stat_conditions(mem_io[io_stat]);
}

void lcd_write_stat(uint8_t value) {
  mem_io[io_stat] =
      static_cast<uint8_t>((value & stat_writable) | (mem_io[io_stat] & ~stat_writable));
  if (!display_on) return;
  // On the DMG the write acts for one machine cycle as if every source were enabled.
  const uint8_t stat = mem_io[io_stat];
  if ((stat & stat_mode_mask) != lcd_mode_transfer || (stat & stat_coincidence))
    drive_stat_line(true);
  stat_line = stat_conditions(stat);
  if (next_mode_end == end_hblank) lcd_quiet_cycles = quiet_cycles_to_hblank_end();
}

void lcd_write_lyc(uint8_t value) {
  mem_io[io_lyc] = value;
  if (!display_on) return;
  compare_ly();
  update_stat_line();
}

void lcd_run_mode_ends(int draw) {
  draw_lines = draw;
  do next_mode_end();
  while (lcd_cycles_left < 0);
}

namespace {
// The mode ends a state names, by number.
constexpr void (*mode_ends[])() = {end_oam_search, end_transfer,      end_first_hblank,
                                   end_hblank,     end_vblank_period, end_switched_off_period};
enum mode_end_kind : uint8_t { oam_search_end, transfer_end, first_hblank_end, hblank_end,
                               vblank_period_end, switched_off_end, mode_end_kinds };
static_assert(std::size(mode_ends) == mode_end_kinds);
}  // namespace

void lcd_get_state(lcd_state* state) {
  state->cycles_left = lcd_cycles_left;
  state->quiet_cycles = lcd_quiet_cycles;
  state->next_mode_end = 0;
  for (uint8_t i = 0; i < mode_end_kinds; ++i)
    if (mode_ends[i] == next_mode_end) state->next_mode_end = i;
  // An observed line ends its transfer as any other.
  if (next_mode_end == end_observed_transfer) state->next_mode_end = transfer_end;
  state->window_line = lcd_window_line;
  state->display_on = display_on;
  state->stat_line = stat_line;
  state->line_after_switch_on = line_after_switch_on;
  state->frame_end_flag = static_cast<uint8_t>(lcd_frame_end_flag != 0);
  state->frame_blank = static_cast<uint8_t>(lcd_frame_blank != 0);
  state->switched_on_in_frame = static_cast<uint8_t>(lcd_switched_on_in_frame != 0);
}

bool lcd_check_state(lcd_state* state, const uint8_t* io_image) {
  const bool on = io_image[io_lcdc] & lcdc_display_on;
  const uint8_t mode = io_image[io_stat] & stat_mode_mask;
  for (uint8_t* flag : {&state->display_on, &state->stat_line, &state->line_after_switch_on,
                        &state->frame_end_flag, &state->frame_blank, &state->switched_on_in_frame})
    *flag = *flag != 0;
  if (state->next_mode_end >= mode_end_kinds || state->display_on != on ||
      io_image[io_ly] > last_line)
    return false;
  // The mode end each STAT mode counts down to.
  static constexpr uint8_t kinds_by_mode[4] = {hblank_end, vblank_period_end, oam_search_end,
                                               transfer_end};
  const uint8_t kind = state->next_mode_end;
  const bool fits = !on                           ? kind == switched_off_end
                    : state->line_after_switch_on ? kind == first_hblank_end
                                                  : kind == kinds_by_mode[mode];
  if (!fits) return false;
  static constexpr int32_t longest[mode_end_kinds] = {
      oam_search_cycles, transfer_cycles, oam_search_cycles, hblank_cycles, line_cycles, 0};
  state->cycles_left = std::clamp(state->cycles_left, int32_t{0},
                                  (on ? longest[kind] : switched_off_cycles) - 1);
  state->quiet_cycles =
      std::clamp(state->quiet_cycles, int32_t{0}, oam_search_cycles + transfer_cycles);
  state->window_line = std::min(state->window_line, static_cast<uint8_t>(lcd_height));
  return true;
}

void lcd_set_state(const lcd_state& state) {
  lcd_cycles_left = state.cycles_left;
  lcd_quiet_cycles = state.quiet_cycles;
  next_mode_end = mode_ends[state.next_mode_end];
  if (next_mode_end == end_transfer) next_mode_end = observed_transfer_end;
  lcd_window_line = state.window_line;
  display_on = state.display_on;
  stat_line = state.stat_line;
  line_after_switch_on = state.line_after_switch_on;
  lcd_frame_end_flag = state.frame_end_flag;
  lcd_frame_blank = state.frame_blank;
  lcd_switched_on_in_frame = state.switched_on_in_frame;
  lcd_forget_drawing();
  lcd_oam_written();
}
