#include <algorithm>

#include "colorit/colorit.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "cpu/cpu.hpp"
#include "lcd/lcd.hpp"
#include "lcd/registers.hpp"

int32_t lcd_cycles_left = 0;
uint8_t lcd_window_line = 0;
int lcd_frame_end_flag = 0;

namespace {

// Mode lengths in clock cycles; a line is 456 clock cycles.
constexpr int32_t oam_search_cycles = 80;
constexpr int32_t transfer_cycles = 172;
constexpr int32_t hblank_cycles = 204;
constexpr int32_t vblank_line_cycles = 456;

constexpr uint8_t last_visible_line = 143;
constexpr uint8_t first_vblank_line = 144;
constexpr uint8_t line_count = 154;

constexpr unsigned irq_vblank = 0;
constexpr unsigned irq_lcd_stat = 1;

bool display_on() { return mem_io[io_lcdc] & lcdc_display_on; }

void set_mode(uint8_t mode) {
  mem_io[io_stat] = static_cast<uint8_t>((mem_io[io_stat] & ~stat_mode_mask) | mode);
}

void end_transfer(int draw) {
  set_mode(lcd_mode_hblank);
  lcd_cycles_left += hblank_cycles;
  if (draw) lcd_draw_line();
  if (mem_io[io_ly] == last_visible_line) lcd_frame_end_flag = 1;
}

void end_hblank() {
  const uint8_t ly = static_cast<uint8_t>(mem_io[io_ly] + 1);
  mem_io[io_ly] = ly;
  if (ly == first_vblank_line) {
    if (display_on()) {
      cpu_trigger_irq(irq_vblank);
      ColorIt_vblank();
    }
    mem_io[io_stat] = static_cast<uint8_t>(
        (mem_io[io_stat] & ~(stat_mode_mask | stat_coincidence)) | lcd_mode_vblank);
    lcd_cycles_left += vblank_line_cycles;
  } else {
    set_mode(lcd_mode_oam_search);
    lcd_cycles_left += oam_search_cycles;
  }
  if (ly == mem_io[io_lyc] && display_on()) {
    mem_io[io_stat] |= stat_coincidence;
    cpu_trigger_irq(irq_lcd_stat);
  }
}

void end_vblank_line() {
  const uint8_t ly = static_cast<uint8_t>(mem_io[io_ly] + 1);
  if (ly == line_count) {
    // The next H-blank end wraps LY to 0 and starts line 0 without adding cycles here.
    lcd_begin();
    mem_io[io_ly] = 0xFF;
    set_mode(lcd_mode_hblank);
    return;
  }
  mem_io[io_ly] = ly;
  lcd_cycles_left += vblank_line_cycles;
}

}  // namespace

void lcd_init() {
  lcd_cycles_left = 0;
  mem_io[io_ly] = 0;
  // The first frame after power-on starts at line 1, so a later cartridge would show the
  // previous one's line 0 unless every load starts from the same blank picture.
  std::fill_n(lcd_draw_init(), lcd_height * lcd_buffer_width, uint16_t{0});
}

void lcd_begin() { lcd_window_line = 0; }

void lcd_run_mode_ends(int draw) {
  while (lcd_cycles_left < 0) {
    switch (mem_io[io_stat] & stat_mode_mask) {
      case lcd_mode_oam_search:
        set_mode(lcd_mode_transfer);
        lcd_cycles_left += transfer_cycles;
        break;
      case lcd_mode_transfer:
        end_transfer(draw);
        break;
      case lcd_mode_hblank:
        end_hblank();
        break;
      default:
        end_vblank_line();
        break;
    }
  }
}
