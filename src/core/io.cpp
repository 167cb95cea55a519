#include "core/io.hpp"

#include <algorithm>
#include <cstddef>

#include "colorit/colorit.hpp"
#include "core/clock.hpp"
#include "core/mem.hpp"
#include "core/timer.hpp"
#include "cpu/cpu.hpp"
#include "lcd/lcd.hpp"
#include "sound/sound.hpp"

void (*io_serial_observer)(uint8_t) = nullptr;
int32_t io_dma_elapsed = io_dma_history;
uint8_t io_dma_running = 0;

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
constexpr uint8_t post_boot_dma = 0xFF;  // read back, no copy started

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
  lcd_draw_before_write(io_lcdc, value);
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
uint8_t dma_has_old = 0;
uint16_t dma_old_source = 0;
int32_t dma_old_elapsed = 0;
constexpr int32_t dma_bytes_end = io_dma_cycles - io_dma_setup_cycles;  // 640

bool on_video_bus(uint16_t address) { return address >= 0x8000 && address < 0xA000; }

// Sources past work RAM read its echo, as the DMG's copy does.
uint16_t dma_source_of(uint8_t value) {
  return static_cast<uint16_t>((value >= 0xE0 ? value - 0x20 : value) << 8);
}

void hold_bus() {
  mem_hold_bus(io_dma_running
                   ? (on_video_bus(dma_source) ? mem_video_bus_pages : mem_external_bus_pages)
                   : 0);
}

// The address a copy started `elapsed` clock cycles ago moves a byte from now, if it moves
// one: byte i takes the machine cycle from set-up + 4 i.
bool moving_byte(uint16_t source, int32_t elapsed, uint16_t* address) {
  const int32_t into = elapsed - io_dma_setup_cycles;
  if (into < 0 || into >= dma_bytes_end) return false;
  *address = static_cast<uint16_t>(source + into / 4);
  return true;
}

// The same for the copies `elapsed` clock cycles after the last write.
bool moving_at(int32_t elapsed, uint16_t* address) {
  if (moving_byte(dma_source, elapsed, address)) return true;
  return dma_has_old && elapsed < io_dma_setup_cycles &&
         moving_byte(dma_old_source, dma_old_elapsed + elapsed, address);
}

// A new write restarts the copy from the first byte; one moving bytes goes on through the
// new set-up cycle.
void start_oam_dma(uint8_t value) {
  uint16_t unused;
  dma_has_old = io_dma_running && moving_at(io_dma_elapsed, &unused);
  dma_old_source = dma_source;
  dma_old_elapsed = io_dma_elapsed;
  mem_io[io_dma] = value;
  dma_source = dma_source_of(value);
  io_dma_elapsed = 0;
  io_dma_running = 1;
  // Through the set-up both buses are held when the two copies use different ones.
  if (dma_has_old && on_video_bus(dma_old_source) != on_video_bus(dma_source))
    mem_hold_bus(mem_video_bus_pages | mem_external_bus_pages);
  else
    hold_bus();
}

}  // namespace

void io_dma_end() {
  io_dma_running = 0;
  dma_has_old = 0;
  hold_bus();
  bool changed = false;
  for (int i = 0; i < oam_dma_bytes; ++i) {
    const uint8_t byte = mem_read_unheld(static_cast<uint16_t>(dma_source + i));
    changed |= mem_oam[i] != byte;
    mem_oam[i] = byte;
  }
  if (changed) lcd_oam_written();
}

void io_dma_stop() {
  io_dma_running = 0;
  dma_has_old = 0;
  io_dma_elapsed = io_dma_history;
  hold_bus();
}

bool io_dma_blocked_oam(int32_t from_ago, int32_t to_ago) {
  // Bytes move over one stretch per copy; the window meets it unless it lies wholly before or
  // after.
  const int32_t from = io_dma_elapsed - from_ago, to = io_dma_elapsed - to_ago;
  if (from < io_dma_cycles && to > io_dma_setup_cycles) return true;
  if (!dma_has_old) return false;
  const int32_t old_end = std::min(io_dma_setup_cycles, io_dma_cycles - dma_old_elapsed);
  const int32_t old_start = io_dma_setup_cycles - dma_old_elapsed;
  return from < old_end && to > old_start;
}

bool io_dma_takes_bus(uint16_t address, int32_t access_cycles, bool write, uint8_t* value) {
  // The units stand where the budget was last set; the instruction began that far after.
  const int32_t lag = clock_budget_start - clock_budget + std::max(access_cycles, int32_t{0});
  const int32_t elapsed = io_dma_elapsed + lag;
  uint16_t moving;
  if (!moving_at(elapsed, &moving)) {
    if (write || elapsed < io_dma_cycles || address < 0xFE00 || address >= 0xFEA0) return false;
    *value = mem_read_unheld(static_cast<uint16_t>(dma_source + (address - 0xFE00)));
    return true;
  }
  if (address >= 0xFE00) {  // the sprite table is the copy's
    *value = 0xFF;
    return true;
  }
  if (on_video_bus(address) != on_video_bus(moving)) return false;
  *value = mem_read_unheld(moving);
  return true;
}

void io_dma_get_state(io_dma_state* state) {
  *state = {dma_source,     io_dma_elapsed, io_dma_running, dma_has_old,
            dma_old_source, dma_old_elapsed};
}

bool io_dma_check_state(io_dma_state* state) {
  for (uint16_t* source : {&state->source, &state->old_source}) {
    *source &= 0xFF00;
    if (*source >= 0xE000) *source = static_cast<uint16_t>(*source - 0x2000);
  }
  // The count stops once it is past io_dma_history, by the last stretch that took it there, so
  // any larger value means the same and is kept, and a state saved again gives the same bytes.
  state->elapsed = std::clamp(state->elapsed, int32_t{0}, io_no_event);
  state->running = state->running && state->elapsed < io_dma_cycles;
  state->has_old = state->has_old && state->running && state->elapsed < io_dma_setup_cycles;
  state->old_elapsed = std::clamp(state->old_elapsed, int32_t{0}, io_no_event);
  return true;
}

void io_dma_set_state(const io_dma_state& state) {
  dma_source = state.source;
  io_dma_elapsed = state.elapsed;
  io_dma_running = state.running;
  dma_has_old = state.has_old;
  dma_old_source = state.old_source;
  dma_old_elapsed = state.old_elapsed;
  hold_bus();
}

void io_joypad_get_state(io_joypad_state* state) { state->key_state = io_key_state; }
bool io_joypad_check_state(io_joypad_state*) { return true; }
void io_joypad_set_state(const io_joypad_state& state) { io_key_state = state.key_state; }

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
      value = mem_io[io_dma];  // the last value written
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
    case io_scx:
    case io_bgp:
    case io_obp0:
    case io_obp1:
    case io_wy:
    case io_wx:
      lcd_draw_before_write(index, value);
      mem_io[index] = value;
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
  mem_io[io_dma] = post_boot_dma;
  sound_enter_post_boot_state();
  lcd_enter_post_boot_state();
  io_key_state = 0xFF;
}
