#pragma once
#include <cstdint>

// mem_io indexes of the I/O registers.
enum io_register : uint8_t {
  io_p1 = 0x00,
  io_sb = 0x01,
  io_sc = 0x02,
  io_div = 0x04,
  io_tima = 0x05,
  io_tma = 0x06,
  io_tac = 0x07,
  io_if = 0x0F,
  io_nr10 = 0x10,
  io_nr52 = 0x26,
  io_wave_ram = 0x30,
  io_lcdc = 0x40,
  io_stat = 0x41,
  io_scy = 0x42,
  io_scx = 0x43,
  io_ly = 0x44,
  io_lyc = 0x45,
  io_dma = 0x46,
  io_bgp = 0x47,
  io_obp0 = 0x48,
  io_obp1 = 0x49,
  io_wy = 0x4A,
  io_wx = 0x4B,
  io_ie = 0xFF,
};

// Bound inside the program or library that links the core, so position-independent builds
// address these names directly instead of through the global offset table.
#pragma GCC visibility push(hidden)

// Joypad lines: 0 Right, 1 Left, 2 Up, 3 Down, 4 A, 5 B, 6 Select, 7 Start.
void io_key_press(int line, int pressed);
uint8_t io_read(uint8_t index);
void io_write(uint8_t index, uint8_t value);
void io_init();

// Observer of the link port: called with SB whenever 0x81 is written to SC. Null by default.
// It only watches the bus; the game sees no serial transfer and no interrupt.
extern void (*io_serial_observer)(uint8_t byte);

#pragma GCC visibility pop
