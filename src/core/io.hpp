#pragma once
#include <array>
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

// The unit that serves a register; plain bytes of the I/O image have none.
enum class io_unit : uint8_t { none, joypad, serial, timer, interrupts, sound, lcd, oam_dma };

constexpr int16_t io_not_written = -1;

struct io_register_row {
  uint8_t index;  // mem_io index, address - 0xFF00
  uint8_t count;  // consecutive indexes the row covers (wave RAM), else 1
  const char* name;
  io_unit owner;
  int16_t power_on;  // written at power-on, in table order, so it reaches its unit
};

// The I/O registers by address: the dispatcher, the power-on values and the state load all read
// this table.
inline constexpr auto io_registers = std::to_array<io_register_row>({
    {io_p1, 1, "P1", io_unit::joypad, io_not_written},
    {io_sb, 1, "SB", io_unit::serial, io_not_written},
    {io_sc, 1, "SC", io_unit::serial, io_not_written},
    {io_div, 1, "DIV", io_unit::timer, io_not_written},
    {io_tima, 1, "TIMA", io_unit::timer, 0x00},
    {io_tma, 1, "TMA", io_unit::timer, 0x00},
    {io_tac, 1, "TAC", io_unit::timer, 0x00},
    {io_if, 1, "IF", io_unit::interrupts, io_not_written},
    {0x10, 1, "NR10", io_unit::sound, 0x80},
    {0x11, 1, "NR11", io_unit::sound, 0xBF},
    {0x12, 1, "NR12", io_unit::sound, 0x03},
    {0x13, 1, "NR13", io_unit::sound, io_not_written},
    {0x14, 1, "NR14", io_unit::sound, 0xBF},
    {0x15, 1, "NR20", io_unit::sound, io_not_written},  // unused
    {0x16, 1, "NR21", io_unit::sound, 0x3F},
    {0x17, 1, "NR22", io_unit::sound, 0x00},
    {0x18, 1, "NR23", io_unit::sound, io_not_written},
    {0x19, 1, "NR24", io_unit::sound, 0xBF},
    {0x1A, 1, "NR30", io_unit::sound, 0x7F},
    {0x1B, 1, "NR31", io_unit::sound, 0xFF},
    {0x1C, 1, "NR32", io_unit::sound, 0x9F},
    {0x1D, 1, "NR33", io_unit::sound, 0xBF},
    {0x1E, 1, "NR34", io_unit::sound, io_not_written},
    {0x1F, 1, "NR40", io_unit::sound, io_not_written},  // unused
    {0x20, 1, "NR41", io_unit::sound, 0xFF},
    {0x21, 1, "NR42", io_unit::sound, 0x00},
    {0x22, 1, "NR43", io_unit::sound, 0x00},
    {0x23, 1, "NR44", io_unit::sound, 0xBF},
    {0x24, 1, "NR50", io_unit::sound, 0x77},
    {0x25, 1, "NR51", io_unit::sound, 0xF3},
    {io_nr52, 1, "NR52", io_unit::sound, 0xF1},
    {0x27, 9, "-", io_unit::sound, io_not_written},  // unused, 0x27-0x2F
    {io_wave_ram, 16, "WAVE", io_unit::sound, io_not_written},
    {io_lcdc, 1, "LCDC", io_unit::lcd, 0x91},
    {io_stat, 1, "STAT", io_unit::lcd, io_not_written},
    {io_scy, 1, "SCY", io_unit::lcd, 0x00},
    {io_scx, 1, "SCX", io_unit::lcd, 0x00},
    {io_ly, 1, "LY", io_unit::lcd, io_not_written},
    {io_lyc, 1, "LYC", io_unit::lcd, 0x00},
    {io_dma, 1, "DMA", io_unit::oam_dma, io_not_written},
    {io_bgp, 1, "BGP", io_unit::lcd, 0xFC},
    {io_obp0, 1, "OBP0", io_unit::lcd, 0xFF},
    {io_obp1, 1, "OBP1", io_unit::lcd, 0xFF},
    {io_wy, 1, "WY", io_unit::lcd, 0x00},
    {io_wx, 1, "WX", io_unit::lcd, 0x00},
    {io_ie, 1, "IE", io_unit::interrupts, 0x00},
});

// The owner of every mem_io index, from io_registers.
inline constexpr std::array<io_unit, 256> io_owner = [] {
  std::array<io_unit, 256> owner{};
  for (const io_register_row& row : io_registers)
    for (int i = 0; i < row.count; ++i) owner[row.index + i] = row.owner;
  return owner;
}();

constexpr uint8_t io_hram = 0x80;  // mem_io index of high RAM

// Bits that read as 1 whatever was written: unused and write-only bits, and unmapped
// registers. High RAM and IE read as stored.
// clang-format off
inline constexpr std::array<uint8_t, io_hram> io_read_masks{{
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

// For each register below high RAM, the mask io_read ORs into it when the register reads as
// stored (those of the LCD, the interrupts and the link port, and unmapped ones), and
// io_read_needs_code where its unit computes the byte.
constexpr uint16_t io_read_needs_code = 0x100;
inline constexpr std::array<uint16_t, io_hram> io_in_place_read_masks = [] {
  std::array<uint16_t, io_hram> masks{};
  for (int i = 0; i < io_hram; ++i) {
    const io_unit owner = io_owner[i];
    const bool needs_code = owner == io_unit::sound || owner == io_unit::timer ||
                            owner == io_unit::joypad || owner == io_unit::oam_dma;
    masks[i] = needs_code ? io_read_needs_code : io_read_masks[i];
  }
  return masks;
}();

// Bound inside the program or library that links the core, so position-independent builds
// address these names directly instead of through the global offset table.
#pragma GCC visibility push(hidden)

// Joypad lines: 0 Right, 1 Left, 2 Up, 3 Down, 4 A, 5 B, 6 Select, 7 Start.
void io_key_press(int line, int pressed);
// Sets every joypad line at once, bit n set while line n is held: the lines that changed go
// through io_key_press in line order.
void io_set_joypad(uint8_t held_lines);
uint8_t io_read(uint8_t index);
void io_write(uint8_t index, uint8_t value);
void io_init();

// OAM DMA: a write to DMA starts a copy of the 160 bytes at XX00 into the sprite table, one a
// machine cycle after one set-up machine cycle, so it ends 161 machine cycles after the write's
// own. While bytes move, the CPU reading the bus the copy uses (the external bus, or the video
// bus for a source in video RAM) gets the byte being moved, its writes there are lost, and the
// sprite table reads 0xFF to the CPU and to the LCD. A write during a copy starts a new one;
// the old one goes on through the new one's set-up cycle. Nothing can see the sprite table
// fill while the bytes move, so they are stored when the copy ends.
constexpr int32_t io_dma_setup_cycles = 8;  // from the write's machine cycle to the first byte
constexpr int32_t io_dma_cycles = io_dma_setup_cycles + 160 * 4;  // from the write to the end
constexpr int32_t io_no_event = 1 << 30;  // clock cycles to the next event of an idle unit
// Clock cycles since the last write to DMA, counted on after the copy's end up to this limit
// (the LCD asks whether an OAM search some lines back overlapped the copy).
constexpr int32_t io_dma_history = 4096;
extern int32_t io_dma_elapsed;
extern uint8_t io_dma_running;  // from the write to the end of the copy

// What a save state keeps of OAM DMA: the copy in progress and the one it replaced, which
// runs on through the new one's set-up cycle.
struct io_dma_state {
  uint16_t source;      // address of the first byte
  int32_t elapsed;      // io_dma_elapsed
  uint8_t running;      // io_dma_running
  uint8_t has_old;      // a copy was moving bytes when this one was started
  uint16_t old_source;
  int32_t old_elapsed;  // the old copy's clock cycles since its write, at this one's write
};
void io_dma_get_state(io_dma_state* state);
bool io_dma_check_state(io_dma_state* state);
void io_dma_set_state(const io_dma_state& state);
template <class Visit>
void io_dma_state_fields(io_dma_state& s, Visit&& visit) {
  visit(s.source);
  visit(s.elapsed);
  visit(s.running);
  visit(s.has_old);
  visit(s.old_source);
  visit(s.old_elapsed);
}

// Stores the copied bytes and frees the bus; the slow path of io_dma_tick.
void io_dma_end();
// Ends a copy in progress without copying the rest, as before a state load.
void io_dma_stop();
// While a copy runs every instruction ends at a sync, so that each access during it is at
// a known cycle in the fast step loop as in the plain one.
[[gnu::always_inline]] inline int32_t io_dma_cycles_to_event() {
  return io_dma_running ? 1 : io_no_event;
}
[[gnu::always_inline]] inline void io_dma_tick(int32_t clock_cycles) {
  if (io_dma_elapsed >= io_dma_history) [[likely]]
    return;
  io_dma_elapsed += clock_cycles;
  if (io_dma_running && io_dma_elapsed >= io_dma_cycles) io_dma_end();
}
// True when the copy held the sprite table at some clock cycle from `from_ago` up to `to_ago`
// (exclusive) clock cycles before the point OAM DMA has been brought to.
bool io_dma_blocked_oam(int32_t from_ago, int32_t to_ago);
// A CPU access access_cycles into the current instruction (mem_untimed: at its start) to
// address, which is not in the I/O page, while a copy runs: true when the copy takes the bus
// then, with *value the byte a read gets.
bool io_dma_takes_bus(uint16_t address, int32_t access_cycles, uint8_t* value);

// The joypad lines as the machine last saw them (bit n clear while line n is held): a line
// held at a save and still held after the load is no new press.
struct io_joypad_state {
  uint8_t key_state;
};
void io_joypad_get_state(io_joypad_state* state);
bool io_joypad_check_state(io_joypad_state* state);
void io_joypad_set_state(const io_joypad_state& state);
template <class Visit>
void io_joypad_state_fields(io_joypad_state& s, Visit&& visit) {
  visit(s.key_state);
}

// Observer of the link port: called with SB whenever 0x81 is written to SC. Null by default.
// It only watches the bus; the game sees no serial transfer and no interrupt.
extern void (*io_serial_observer)(uint8_t byte);

#pragma GCC visibility pop
