#include <vector>

#include "core/clock.hpp"
#include "core/machine_fixture.hpp"

namespace {

using IoTest = machine_test;

using namespace joypad_line;

struct joypad_case {
  const char* name;
  uint8_t p1_written;
  std::vector<int> held;
  uint8_t expected;
};

const std::vector<joypad_case> joypad_cases = {
    // Bits 6 and 7 are unused and read 1.
    {"buttons with Start", 0x10, {start}, 0xD7},
    {"buttons ignore directions", 0x10, {down, right}, 0xDF},
    {"directions with Right and Up", 0x20, {right, up}, 0xEA},
    {"directions ignore buttons", 0x20, {a, b}, 0xEF},
    {"neither group reads nothing held", 0x30, {left, b}, 0xFF},
    {"both groups: a line is low when its direction or its button is", 0x00, {a, left},
     0xCC},
    {"both groups: the same line of both", 0x00, {right, a}, 0xCE},
    {"both groups, nothing held", 0x00, {}, 0xCF},
};

TEST_F(IoTest, Joypad_LowNibbleAndsTheSelectedGroups) {
  for (const joypad_case& c : joypad_cases) {
    SCOPED_TRACE(c.name);
    for (int line = 0; line < 8; ++line) io_key_press(line, 0);
    for (int line : c.held) io_key_press(line, 1);
    mem_writeb(0xFF00, c.p1_written);
    EXPECT_EQ(mem_readb(0xFF00), c.expected);
  }
}

TEST_F(IoTest, Joypad_WriteKeepsStoredLowNibbleAndReleaseTakesEffect) {
  mem_io[io_p1] = 0x05;
  io_write(io_p1, 0xFA);
  EXPECT_EQ(mem_io[io_p1], 0xF5);
  io_write(io_p1, 0x20);
  io_key_press(down, 1);
  EXPECT_EQ(io_read(io_p1), 0xE7);
  io_key_press(down, 0);
  EXPECT_EQ(io_read(io_p1), 0xEF);
  io_key_press(8, 1);  // no such line
  io_key_press(-1, 1);
  EXPECT_EQ(io_read(io_p1), 0xEF);
}

TEST_F(IoTest, Registers_LyIgnoresWritesAndStatKeepsItsModeBits) {
  mem_io[io_ly] = 0x42;
  io_write(io_ly, 0x00);
  EXPECT_EQ(io_read(io_ly), 0x42);
  mem_io[io_stat] = 0x03;
  io_write(io_stat, 0xFC);
  EXPECT_EQ(io_read(io_stat), 0xFB);
  io_write(io_wy, 0x9A);  // no special handling: stored
  io_write(io_if, 0x01);
  io_write(0x4C, 0x12);  // unmapped: stored, but reads 0xFF as on the hardware
  io_write(0x90, 0x34);  // high RAM
  EXPECT_EQ(io_read(io_wy), 0x9A);
  EXPECT_EQ(io_read(io_if), 0xE1) << "bits 5-7 read 1";
  EXPECT_EQ(io_read(0x4C), 0xFF);
  EXPECT_EQ(io_read(0x90), 0x34);
  io_write(io_tac, 0x05);
  EXPECT_EQ(io_read(io_tac), 0xFD);
}

struct lcdc_case {
  const char* name;
  uint8_t before, written;
  bool switches_on;
};

const lcdc_case lcdc_cases[] = {
    {"on while on", 0x91, 0x91, false},
    {"on after off", 0x11, 0x91, true},
    {"off", 0x91, 0x11, true},
    {"off while off", 0x11, 0x01, false},
};

// Only a change of bit 7 reaches the LCD; either change leaves LY 0.
TEST_F(IoTest, Lcdc_OnlySwitchingOnOrOffRestartsTheLcd) {
  for (const lcdc_case& c : lcdc_cases) {
    SCOPED_TRACE(c.name);
    mem_io[io_lcdc] = c.before;
    mem_io[io_ly] = 0x33;
    io_write(io_lcdc, c.written);
    EXPECT_EQ(mem_io[io_lcdc], c.written);
    EXPECT_EQ(mem_io[io_ly], c.switches_on ? 0 : 0x33);
  }
}

// The copy ends 161 machine cycles after the write's own; nothing can see the sprite table
// meanwhile, so it changes at once at the end. DMA reads back the value written.
TEST_F(IoTest, Dma_FillsTheSpriteTable161MachineCyclesAfterTheWrite) {
  struct source_case {
    const char* name;
    uint8_t written;
    uint16_t read_from;  // work RAM offset of the first byte copied
  };
  const source_case cases[] = {
      {"work RAM", 0xC1, 0x100},
      {"echo of work RAM", 0xE2, 0x200},
      {"past the echo: work RAM again", 0xFF, 0x1F00},
  };
  for (const source_case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 256; ++i) mem_wram[c.read_from + i] = static_cast<uint8_t>(i + c.written);
    std::fill_n(mem_oam, 256, 0xEE);
    mem_writeb(0xFF46, c.written);
    EXPECT_EQ(io_dma_cycles_to_event(), 1) << "every instruction syncs while it runs";
    EXPECT_EQ(mem_readb(0xFF46), c.written);
    clock_advance(io_dma_cycles - 1);
    EXPECT_EQ(mem_oam[0], 0xEE);
    EXPECT_EQ(mem_oam[159], 0xEE);
    clock_advance(1);
    EXPECT_EQ(io_dma_cycles_to_event(), io_no_event);
    for (int i = 0; i < 160; ++i)
      ASSERT_EQ(mem_oam[i], static_cast<uint8_t>(i + c.written)) << i;
    EXPECT_EQ(mem_oam[160], 0xEE);
    EXPECT_EQ(mem_readb(0xFF46), c.written);
  }
}

// The LCD asks whether a stretch some clock cycles back met the bytes moving: not the write's
// machine cycle or the set-up, every cycle from then to the end, nothing after.
TEST_F(IoTest, Dma_HoldsTheSpriteTableFromTheSetUpToTheEnd) {
  struct window_case {
    int32_t from_ago, to_ago;
    bool held;
  };
  const window_case cases[] = {
      {1000, 1000 - 8, false},  // the write's machine cycle and the set-up
      {1000, 1000 - 9, true},   // the first byte's first cycle
      {1000 - 300, 1000 - 380, true},
      {1000 - 647, 1000 - 648, true},  // the last byte's last cycle
      {1000 - 648, 1000 - 700, false},
      {1100, 1000, false},  // before the write
  };
  mem_writeb(0xFF46, 0xC0);
  clock_advance(1000);
  EXPECT_EQ(io_dma_running, 0);
  for (const window_case& c : cases)
    EXPECT_EQ(io_dma_blocked_oam(c.from_ago, c.to_ago), c.held) << c.from_ago << " " << c.to_ago;
}

std::vector<uint8_t> serial_seen;

TEST_F(IoTest, Serial_ObserverSeesSbOnlyWhenA81IsWritten) {
  serial_seen.clear();
  mem_io[io_if] = 0;
  io_serial_observer = [](uint8_t byte) { serial_seen.push_back(byte); };
  mem_writeb(0xFF01, 'O');
  mem_writeb(0xFF02, 0x81);
  mem_writeb(0xFF01, 'K');
  mem_writeb(0xFF02, 0x80);
  mem_writeb(0xFF02, 0x01);
  mem_writeb(0xFF02, 0x81);
  io_serial_observer = nullptr;
  mem_writeb(0xFF02, 0x81);
  EXPECT_EQ(serial_seen, (std::vector<uint8_t>{'O', 'K'}));
  EXPECT_EQ(mem_io[io_sc], 0x81);
  EXPECT_EQ(mem_io[io_sb], 'K');
  EXPECT_EQ(mem_io[io_if], 0) << "no serial interrupt";
}

// The registers as the boot ROM leaves them, read back through the I/O page.
TEST_F(IoTest, Init_GivesPostBootValuesAndReleasesAllKeys) {
  io_key_press(right, 1);
  mem_init();
  const struct {
    uint8_t index, value;
  } expected[] = {
      {0x00, 0xCF}, {0x01, 0x00}, {0x02, 0x7E}, {0x04, 0xAB}, {0x05, 0x00}, {0x06, 0x00},
      {0x07, 0xF8}, {0x0F, 0xE1}, {0x10, 0x80}, {0x11, 0xBF}, {0x12, 0xF3}, {0x13, 0xFF},
      {0x14, 0xBF}, {0x16, 0x3F}, {0x17, 0x00}, {0x18, 0xFF}, {0x19, 0xBF}, {0x1A, 0x7F},
      {0x1B, 0xFF}, {0x1C, 0x9F}, {0x1D, 0xFF}, {0x1E, 0xBF}, {0x20, 0xFF}, {0x21, 0x00},
      {0x22, 0x00}, {0x23, 0xBF}, {0x24, 0x77}, {0x25, 0xF3}, {0x26, 0xF1}, {0x40, 0x91},
      {0x41, 0x85}, {0x42, 0x00}, {0x43, 0x00}, {0x44, 0x00}, {0x45, 0x00}, {0x46, 0xFF},
      {0x47, 0xFC}, {0x48, 0xFF}, {0x49, 0xFF}, {0x4A, 0x00}, {0x4B, 0x00}, {0xFF, 0x00},
  };
  for (const auto& e : expected) EXPECT_EQ(io_read(e.index), e.value) << std::hex << int(e.index);
  io_write(io_p1, 0x20);
  EXPECT_EQ(io_read(io_p1), 0xEF);
}

}  // namespace
