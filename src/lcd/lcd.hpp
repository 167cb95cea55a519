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
// Set on entry to V-blank (LY 144), which ends the frame while the LCD is on.
extern int lcd_frame_end_flag;
// Set when the LCD is switched on; the frame that follows is not shown (cleared by the clock at
// the start of each frame).
extern int lcd_switched_on_in_frame;
// Sets the function called at the end of every visible line's pixel transfer, just before the
// line is drawn (LY and the registers as that line uses them, lcd_window_line its window row);
// null, as in the emulator, for none. An unobserved line costs nothing.
void lcd_set_line_observer(void (*observer)());
extern uint16_t* lcd_frame_buffer;

void lcd_init();
void lcd_begin();

// LCDC bit 7 going 1 -> 0: LY and the STAT mode read 0 and nothing is requested until it is
// switched on again; frames still end every 70224 clock cycles, showing a blank screen.
void lcd_switch_off();
// LCDC bit 7 going 0 -> 1: line 0 starts from its beginning.
void lcd_switch_on();
// LCDC bit 7 as the LCD last took it: false while the LCD rests switched off.
bool lcd_display_on();
// CPU writes of STAT (bits 3-6) and LYC; either can request LCD STAT.
void lcd_write_stat(uint8_t value);
void lcd_write_lyc(uint8_t value);
// The position the boot ROM leaves the LCD in, after the power-on register writes.
void lcd_enter_post_boot_state();
// Rebuilds what the LCD derives from LCDC, STAT, LY and LYC after they were loaded.
void lcd_restore();

// What a save state holds of the LCD beyond its registers in mem_io: the position inside the
// mode, the mode end counted down to, the window's line, the STAT line and the frame's ends.
struct lcd_state {
  int32_t cycles_left;
  int32_t quiet_cycles;
  uint8_t next_mode_end;  // lcd_mode_end_count kinds
  uint8_t window_line;
  uint8_t display_on;
  uint8_t stat_line;
  uint8_t line_after_switch_on;
  uint8_t frame_end_flag;
  uint8_t frame_blank;
  uint8_t switched_on_in_frame;
};
void lcd_get_state(lcd_state* state);
// Checked against the I/O image the state comes with (LCDC, STAT, LY): false when the mode end
// does not belong to the display state and mode they give; the counts are brought into range.
bool lcd_check_state(lcd_state* state, const uint8_t* io_image);
// Sets the state; the drawing caches start afresh, as after a switch-on.
void lcd_set_state(const lcd_state& state);
template <class Visit>
void lcd_state_fields(lcd_state& s, Visit&& visit) {
  visit(s.cycles_left);
  visit(s.quiet_cycles);
  visit(s.next_mode_end);
  visit(s.window_line);
  visit(s.display_on);
  visit(s.stat_line);
  visit(s.line_after_switch_on);
  visit(s.frame_end_flag);
  visit(s.frame_blank);
  visit(s.switched_on_in_frame);
}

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

// Decoded background and window tile rows are kept between lines. Entry (address - 0x8000) / 2
// of this table belongs to the tile row at that video-RAM address (3072-4095: the maps, never
// read); the row is decoded again unless its stamp is the current one.
constexpr int lcd_vram_rows = 4096;
extern uint16_t lcd_tile_row_stamp[lcd_vram_rows];

// Video RAM written since the last drawn line looked, one bit per 128 bytes as in
// mem_vram_written: bits 0-47 tile patterns, 48-55 and 56-63 four rows each of the two maps.
// A line is drawn again only when something it shows may have changed since it was last drawn.
extern uint64_t lcd_vram_chunks_written;

// A video-RAM write at address (0x8000-0x9FFF): two stores, no branch.
[[gnu::always_inline]] inline void lcd_vram_written(uint16_t address) {
  lcd_tile_row_stamp[(address >> 1) & (lcd_vram_rows - 1)] = 0;
  lcd_vram_chunks_written |= uint64_t{1} << ((address >> 7) & 63);
}
// Something drawn may have changed in a way the write hooks do not see (a colour table, a
// loaded state, memory written in place): every tile row is decoded and every line drawn again.
void lcd_forget_drawing();
// Set by every write to the sprite table (by the CPU, OAM DMA or a loaded state): the sprites
// of each line are looked up again.
extern uint8_t lcd_sprites_stale;
inline void lcd_oam_written() { lcd_sprites_stale = 1; }

uint16_t* lcd_draw_init();
// Set while the line being drawn had its OAM search during OAM DMA: it shows no sprites.
extern bool lcd_oam_held;
void lcd_draw_line();
// 1 when the LCD did not end the last frame (switched off) or was switched on during it: that
// frame shows the lightest colour, as on the hardware, and the frame buffer keeps the lines
// drawn since the switch-on.
extern int lcd_frame_blank;
void lcd_copy_to_buffer(uint16_t* destination, int pitch);

#pragma GCC visibility pop
