#include "core/io.hpp"

#include <array>

#include "colorit/colorit.hpp"
#include "core/mem.hpp"
#include "core/timer.hpp"
#include "cpu/cpu.hpp"
#include "lcd/lcd.hpp"
#include "sound/sound.hpp"

void (*io_serial_observer)(uint8_t) = nullptr;

namespace {

constexpr uint8_t p1_select_directions = 0x20;  // 1: the low nibble shows the direction keys
constexpr uint8_t p1_writable = 0xF0;
constexpr uint8_t lcdc_display_on = 0x80;
constexpr uint8_t sc_start_internal_clock = 0x81;
constexpr uint8_t sound_first = io_nr10;
constexpr uint8_t sound_last = 0x3F;  // end of wave RAM
constexpr uint8_t timer_first = io_div;
constexpr uint8_t timer_last = io_tac;
constexpr int oam_dma_bytes = 160;
constexpr uint8_t io_hram = 0x80;
constexpr uint8_t io_nr12 = 0x12;

// Bits that read as 1 whatever was written: unused and write-only bits, and unmapped
// registers. High RAM and IE read as stored.
// clang-format off
constexpr std::array<uint8_t, io_hram> read_masks{{
    //          0     1     2     3     4     5     6     7
    /* 0x00 */ 0xC0, 0x00, 0x7E, 0xFF, 0x00, 0x00, 0x00, 0xF8,
    /* 0x08 */ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0,
    /* 0x10 */ 0x80, 0x3F, 0x00, 0xFF, 0xBF, 0xFF, 0x3F, 0x00,
    /* 0x18 */ 0xFF, 0xBF, 0x7F, 0xFF, 0x9F, 0xFF, 0xBF, 0xFF,
    /* 0x20 */ 0xFF, 0x00, 0x00, 0xBF, 0x00, 0x00, 0x70, 0xFF,
    /* 0x28 */ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    /* 0x30 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    /* 0x38 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    /* 0x40 */ 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    /* 0x48 */ 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
    /* 0x50 */ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    /* 0x58 */ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    /* 0x60 */ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    /* 0x68 */ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    /* 0x70 */ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    /* 0x78 */ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
}};
// clang-format on

// The boot ROM's 16-bit divider at the hand-over: DIV reads 0xAB.
constexpr uint16_t post_boot_divider = 0xABCC;
constexpr uint8_t post_boot_if = 0x01;    // its last V-blank is still requested
constexpr uint8_t post_boot_nr12 = 0xF3;  // the start-up sound's envelope, run down to silence

uint8_t io_key_state = 0;  // bit n for joypad line n, 0 = pressed

struct power_on_write {
  uint8_t index;
  uint8_t value;
};

// Register values after the boot ROM, written in this order so each reaches its unit.
constexpr std::array<power_on_write, 31> power_on_writes{{
    {io_tima, 0x00}, {io_tma, 0x00},  {io_tac, 0x00}, {0x10, 0x80},  // NR10
    {0x11, 0xBF},                                                    // NR11
    {io_nr12, 0x03},                                                 // NR12, silent
    {0x14, 0xBF},                                                    // NR14
    {0x16, 0x3F},                                                    // NR21
    {0x17, 0x00},                                                    // NR22
    {0x19, 0xBF},                                                    // NR24
    {0x1A, 0x7F},                                                    // NR30
    {0x1B, 0xFF},                                                    // NR31
    {0x1C, 0x9F},                                                    // NR32
    {0x1D, 0xBF},                                                    // NR33
    {0x20, 0xFF},                                                    // NR41
    {0x21, 0x00},                                                    // NR42
    {0x22, 0x00},                                                    // NR43
    {0x23, 0xBF},                                                    // NR44
    {0x24, 0x77},                                                    // NR50
    {0x25, 0xF3},                                                    // NR51
    {0x26, 0xF1},                                                    // NR52
    {io_lcdc, 0x91}, {io_scy, 0x00},  {io_scx, 0x00}, {io_lyc, 0x00}, {io_bgp, 0xFC},
    {io_obp0, 0xFF}, {io_obp1, 0xFF}, {io_wy, 0x00},  {io_wx, 0x00},  {io_ie, 0x00},
}};

uint8_t read_joypad() {
  const uint8_t p1 = mem_io[io_p1];
  const uint8_t keys = (p1 & p1_select_directions) ? (io_key_state & 0x0F) : (io_key_state >> 4);
  return static_cast<uint8_t>((p1 & 0xF0) | keys);
}

void write_lcdc(uint8_t value) {
  const bool was_on = mem_io[io_lcdc] & lcdc_display_on;
  const bool on = value & lcdc_display_on;
  if (on != was_on) {
    // The steps before this one ran with the LCD in its old state.
    cpu_catch_up_counters();
    if (on) {
      lcd_switch_on();
      ColorIt_exitingLcdc(mem_vram);
    } else {
      lcd_switch_off();
    }
  }
  mem_io[io_lcdc] = value;
}

void start_oam_dma(uint8_t value) {
  mem_io[io_dma] = value;
  const uint16_t source = static_cast<uint16_t>(value << 8);
  for (int i = 0; i < oam_dma_bytes; ++i) mem_oam[i] = mem_readb(static_cast<uint16_t>(source + i));
}

}  // namespace

void io_key_press(int line, int pressed) {
  if (line < 0 || line > 7) return;
  const uint8_t bit = static_cast<uint8_t>(1u << line);
  if (pressed) {
    const uint8_t before = read_joypad();
    io_key_state &= static_cast<uint8_t>(~bit);
    // A line of P1 falling from 1 to 0 requests the joypad interrupt, as on the hardware;
    // games that read their keys in that interrupt need it.
    if (read_joypad() != before) cpu_trigger_irq(cpu_irq_joypad);
  } else {
    io_key_state |= bit;
  }
}

uint8_t io_read(uint8_t index) {
  if (index >= io_hram) return mem_io[index];
  uint8_t value;
  if (index >= sound_first && index <= sound_last)
    value = sound_read(index);
  else if (index >= timer_first && index <= timer_last)
    value = timer_read(index);
  else if (index == io_p1)
    value = read_joypad();
  else if (index == io_dma)
    value = 0xFF;
  else
    value = mem_io[index];
  return static_cast<uint8_t>(value | read_masks[index]);
}

void io_write(uint8_t index, uint8_t value) {
  if (index >= sound_first && index <= sound_last) {
    sound_write(index, value);
    return;
  }
  if (index >= timer_first && index <= timer_last) {
    timer_write(index, value);
    return;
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
    case io_p1:
      mem_io[io_p1] = static_cast<uint8_t>((value & p1_writable) | (mem_io[io_p1] & ~p1_writable));
      return;
    case io_lcdc:
      write_lcdc(value);
      return;
    case io_dma:
      start_oam_dma(value);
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
  for (const power_on_write& w : power_on_writes) io_write(w.index, w.value);
  // What the boot ROM leaves that no write of these gives.
  timer_set_divider(post_boot_divider);
  mem_io[io_if] = post_boot_if;
  sound_lock();
  mem_io[io_nr12] = post_boot_nr12;
  sound_unlock();
  lcd_enter_post_boot_state();
  io_key_state = 0xFF;
}
