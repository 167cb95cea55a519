#include "core/io.hpp"

#include <algorithm>
#include <cstddef>

#include "colorit/colorit.hpp"
#include "core/mem.hpp"
#include "core/timer.hpp"
#include "cpu/cpu.hpp"
#include "lcd/lcd.hpp"
#include "sound/sound.hpp"

void (*io_serial_observer)(uint8_t) = nullptr;
int32_t io_dma_cycles_left = 0;

namespace {

constexpr uint8_t p1_directions_off = 0x10;  // 0 selects the direction keys
constexpr uint8_t p1_buttons_off = 0x20;     // 0 selects the buttons
constexpr uint8_t p1_writable = 0xF0;
constexpr uint8_t lcdc_display_on = 0x80;
constexpr uint8_t lcdc_bg_map_high = 0x08;  // background map at 0x9C00, else 0x9800
constexpr uint8_t sc_start_internal_clock = 0x81;
constexpr int oam_dma_bytes = 160;

// The boot ROM's 16-bit divider at the hand-over: DIV reads 0xAB.
constexpr uint16_t post_boot_divider = 0xABCC;
constexpr uint8_t post_boot_if = 0x01;  // its last V-blank is still requested

// Rows in address order, none overlapping the next, so power-on writes keep that order.
constexpr bool rows_in_address_order() {
  for (std::size_t i = 1; i < io_registers.size(); ++i)
    if (io_registers[i - 1].index + io_registers[i - 1].count > io_registers[i].index) return false;
  return true;
}
static_assert(rows_in_address_order());

uint8_t io_key_state = 0;  // bit n for joypad line n, 0 = pressed

// Each selected group pulls its pressed lines low: with both selected a bit is 0 when its
// direction or its button is held, with neither the low nibble is 0xF.
uint8_t read_joypad() {
  const uint8_t p1 = mem_io[io_p1];
  const uint8_t directions = (p1 & p1_directions_off) ? 0x0F : (io_key_state & 0x0F);
  const uint8_t buttons = (p1 & p1_buttons_off) ? 0x0F : (io_key_state >> 4);
  return static_cast<uint8_t>((p1 & 0xF0) | (directions & buttons));
}

// A line of P1 falling from 1 to 0 requests the joypad interrupt, whether a key press or a
// change of selection that shows a held key brought it down.
void joypad_changed(uint8_t before) {
  if (before & ~read_joypad() & 0x0F) cpu_trigger_irq(cpu_irq_joypad);
}

void write_lcdc(uint8_t value) {
  const uint8_t before = mem_io[io_lcdc];
  // Stored first: the match hashes map cells of the background map this value selects.
  mem_io[io_lcdc] = value;
  // The other background map shows other tile numbers in every cell, as writes to them would.
  if ((before ^ value) & lcdc_bg_map_high) mem_vram_written |= mem_vram_map_chunks;
  const bool was_on = before & lcdc_display_on;
  const bool on = value & lcdc_display_on;
  if (on != was_on) {
    // The clock has brought the LCD up to this write's cycle.
    if (on) {
      lcd_switch_on();
      ColorIt_exitingLcdc(mem_vram);
    } else {
      lcd_switch_off();
    }
  }
}

uint16_t dma_source = 0;
int dma_bytes_copied = 0;

// A new write restarts the copy from the first byte.
void start_oam_dma(uint8_t value) {
  mem_io[io_dma] = value;
  dma_source = static_cast<uint16_t>(value << 8);
  dma_bytes_copied = 0;
  io_dma_cycles_left = io_dma_cycles;
}

}  // namespace

void io_dma_copy_due() {
  const int32_t elapsed = io_dma_cycles - std::max(io_dma_cycles_left, int32_t{0});
  const int due = std::min(elapsed / 4, oam_dma_bytes);
  if (dma_bytes_copied < due) lcd_oam_written();
  for (; dma_bytes_copied < due; ++dma_bytes_copied)
    mem_oam[dma_bytes_copied] = mem_readb(static_cast<uint16_t>(dma_source + dma_bytes_copied));
  if (io_dma_cycles_left <= 0) io_dma_cycles_left = 0;
}

void io_dma_stop() { io_dma_cycles_left = 0; }

void io_key_press(int line, int pressed) {
  if (line < 0 || line > 7) return;
  const uint8_t bit = static_cast<uint8_t>(1u << line);
  if (pressed) {
    const uint8_t before = read_joypad();
    io_key_state &= static_cast<uint8_t>(~bit);
    joypad_changed(before);
  } else {
    io_key_state |= bit;
  }
}

void io_set_joypad(uint8_t held_lines) {
  const uint8_t held_now = static_cast<uint8_t>(~io_key_state);
  for (int line = 0; line < 8; ++line) {
    const uint8_t bit = static_cast<uint8_t>(1u << line);
    if ((held_lines ^ held_now) & bit) io_key_press(line, (held_lines & bit) ? 1 : 0);
  }
}

uint8_t io_read(uint8_t index) {
  if (index >= io_hram) return mem_io[index];
  uint8_t value;
  switch (io_owner[index]) {
    case io_unit::sound:
      value = sound_read(index);
      break;
    case io_unit::timer:
      value = timer_read(index);
      break;
    case io_unit::joypad:
      value = read_joypad();
      break;
    case io_unit::oam_dma:
      value = 0xFF;
      break;
    default:
      value = mem_io[index];
      break;
  }
  return static_cast<uint8_t>(value | io_read_masks[index]);
}

void io_write(uint8_t index, uint8_t value) {
  switch (io_owner[index]) {
    case io_unit::sound:
      sound_write(index, value);
      return;
    case io_unit::timer:
      timer_write(index, value);
      return;
    case io_unit::joypad: {
      const uint8_t before = read_joypad();
      mem_io[io_p1] = static_cast<uint8_t>((value & p1_writable) | (mem_io[io_p1] & ~p1_writable));
      joypad_changed(before);
      return;
    }
    case io_unit::oam_dma:
      start_oam_dma(value);
      return;
    default:
      break;
  }
  switch (index) {
    case io_ly:
      return;
    case io_stat:
      lcd_write_stat(value);
      return;
    case io_lyc:
      lcd_write_lyc(value);
      return;
    case io_lcdc:
      write_lcdc(value);
      return;
    case io_sc:
      // The link port is only watched: no transfer, no serial interrupt.
      if (value == sc_start_internal_clock && io_serial_observer) io_serial_observer(mem_io[io_sb]);
      mem_io[io_sc] = value;
      return;
    default:
      mem_io[index] = value;
      return;
  }
}

void io_init() {
  io_dma_stop();
  for (const io_register_row& row : io_registers)
    if (row.power_on != io_not_written) io_write(row.index, static_cast<uint8_t>(row.power_on));
  // What the boot ROM leaves that no write of these gives.
  timer_set_divider(post_boot_divider);
  mem_io[io_if] = post_boot_if;
  sound_enter_post_boot_state();
  lcd_enter_post_boot_state();
  io_key_state = 0xFF;
}
