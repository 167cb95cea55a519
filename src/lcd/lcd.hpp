#pragma once
#include <cstdint>

// Bound inside the program or library that links the core, so position-independent builds
// address these names directly instead of through the global offset table.
#pragma GCC visibility push(hidden)

constexpr int lcd_buffer_width = 256;  // frame buffer pixels per line, 8-pixel left margin
constexpr int lcd_width = 160;
constexpr int lcd_height = 144;
constexpr int lcd_margin = 8;  // frame-buffer pixel of picture column 0
constexpr uint16_t LCD_MARK_BIT = 0x0020;

extern int32_t lcd_cycles_left;  // clock cycles left in the current mode; may be negative
// A mode end is an event of the clock only when more than a read of LY or STAT sees it: an
// interrupt it may request, the line it draws, the frame it ends. The others, the start of
// mode 3 and, while neither the OAM nor the LYC source of STAT is enabled, the start of a
// visible line, are run by the next event or I/O access that passes them; the clock cycles
// from the next mode end to the next event.
extern int32_t lcd_quiet_cycles;
extern uint8_t lcd_window_line;
extern int lcd_frame_end_flag;
extern uint16_t* lcd_frame_buffer;

void lcd_init();
void lcd_begin();

// LCDC bit 7 going 1 -> 0: LY and the STAT mode read 0 and nothing is requested until it is
// switched on again; frames still end every 70224 clock cycles, showing a blank screen.
void lcd_switch_off();
// LCDC bit 7 going 0 -> 1: line 0 starts from its beginning.
void lcd_switch_on();
// CPU writes of STAT (bits 3-6) and LYC; either can request LCD STAT.
void lcd_write_stat(uint8_t value);
void lcd_write_lyc(uint8_t value);
// The position the boot ROM leaves the LCD in, after the power-on register writes.
void lcd_enter_post_boot_state();
// Rebuilds what the LCD derives from LCDC, STAT, LY and LYC after they were loaded.
void lcd_restore();

// Performs every mode end that lcd_cycles_left has run past; the slow path of lcd_tick.
void lcd_run_mode_ends(int draw);

// Advances the LCD by the given clock cycles; draw = 0 renders nothing but keeps the timing.
[[gnu::always_inline]] inline void lcd_tick(int32_t clock_cycles, int draw) {
  lcd_cycles_left -= clock_cycles;
  if (lcd_cycles_left >= 0) [[likely]]
    return;
  lcd_run_mode_ends(draw);
}

// Clock cycles until the next mode end falls due, at least 1 after lcd_tick; a read of LY or
// STAT at or past it needs the LCD brought up to its cycle first.
[[gnu::always_inline]] inline int32_t lcd_cycles_to_mode_end() { return lcd_cycles_left + 1; }
// Clock cycles until the next mode end that is an event falls due.
[[gnu::always_inline]] inline int32_t lcd_cycles_to_event() {
  return lcd_cycles_left + 1 + lcd_quiet_cycles;
}

uint16_t* lcd_draw_init();
void lcd_draw_line();
// 1 when the LCD did not end the last frame (switched off, or switched on too late to reach
// line 143): that frame shows the lightest colour, as on the hardware, and the frame buffer
// keeps the lines drawn since the switch-on.
extern int lcd_frame_blank;
void lcd_copy_to_buffer(uint16_t* destination, int pitch);

#pragma GCC visibility pop
