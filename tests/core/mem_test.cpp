/*
 * Checks the memory bus on the machine_test fixture, which resets the units and empties the
 * control-write log before each test. A bus write is confirmed in the backing arrays mem_wram,
 * mem_vram, mem_oam and mem_io, or in the log when it lands in ROM. The area tests then compare
 * the bulk copies mem_get_data and mem_set_data with the same arrays.
 */
#include <array>
#include <vector>

#include "core/machine_fixture.hpp"

namespace {

using MemTest = machine_test;

struct alias_case {
  const char* name;
  uint16_t written, read;
};

const alias_case alias_cases[] = {
    {"echo to work RAM", 0xE123, 0xC123}, {"work RAM to echo", 0xC123, 0xE123},
    {"last echo byte", 0xFDFF, 0xDDFF},   {"video RAM", 0x9FFF, 0x9FFF},
    {"sprite table", 0xFE00, 0xFE00},     {"unused sprite area", 0xFEA5, 0xFEA5},
    {"high RAM", 0xFF80, 0xFF80},         {"interrupt enable", 0xFFFF, 0xFFFF},
};

TEST_F(MemTest, Bytes_ReadBackWhereTheBusMapsThem) {
  uint8_t value = 0x31;
  for (const alias_case& c : alias_cases) {
    SCOPED_TRACE(c.name);
    // The value grows before each write, so the first case stores 0x32 and a stale byte can't
    // pass. The first two cases share mem_wram[0x0123], which therefore ends at 0x33.
    mem_writeb(c.written, ++value);
    EXPECT_EQ(mem_readb(c.read), value);
  }
  EXPECT_EQ(mem_wram[0x0123], 0x33);
  EXPECT_EQ(mem_wram[0x1DFF], 0x34);
  EXPECT_EQ(mem_vram[0x1FFF], 0x35);
  EXPECT_EQ(mem_oam[0], 0x36);
  EXPECT_EQ(mem_oam[0xA5], 0x37);
  EXPECT_EQ(mem_io[0x80], 0x38);
  EXPECT_EQ(mem_io[io_ie], 0x39);
}

TEST_F(MemTest, Cartridge_RomGoesToTheMapperHandlersAndRamToTheRamWindow) {
  for (uint16_t address : {0x0000, 0x3FFF, 0x4000, 0x7FFF})
    EXPECT_EQ(mem_readb(address), fake_rom_byte(address));
  mem_writeb(0x2000, 0x05);
  mem_writeb(0x7FFF, 0x01);
  EXPECT_EQ(control_writes, (std::vector<control_write>{{0x2000, 0x05}, {0x7FFF, 0x01}}));
  mbc_sram[0x0010] = 0x77;
  EXPECT_EQ(mem_readb(0xA010), mbc_sram_read(0xA010));
}

TEST_F(MemTest, Words_AreTwoByteAccessesLowFirstAcrossRegions) {
  mem_io[io_ie] = 0x1F;
  // The address wraps for the high byte: IE gives 0x1F and the fake ROM gives 0xA5 at 0x0000, so
  // the word is 0xA51F.
  EXPECT_EQ(mem_readw(0xFFFF), 0x1F | fake_rom_byte(0x0000) << 8);
  // This word straddles ROM and video RAM: 0xEF goes to the mapper at 0x7FFF, 0xBE to 0x8000.
  mem_writew(0x7FFF, 0xBEEF);
  EXPECT_EQ(control_writes, (std::vector<control_write>{{0x7FFF, 0xEF}}));
  EXPECT_EQ(mem_vram[0], 0xBE);
  mem_writew(0xC000, 0x1234);
  EXPECT_EQ(mem_wram[0], 0x34);
  EXPECT_EQ(mem_wram[1], 0x12);
  EXPECT_EQ(mem_readw(0xE000), 0x1234);
}

struct area_case {
  int area;
  uint32_t asked, copied;
};

// Requests are cut to the area size, and area numbers outside 0 to 3 copy nothing.
const area_case get_cases[] = {
    {0, 0x10000, 8192}, {1, 100, 100}, {2, 300, 256}, {3, 0x8000, 160}, {4, 100, 0}, {-1, 100, 0},
};

TEST_F(MemTest, GetData_CopiesAtMostTheAreaSize) {
  std::vector<uint8_t> buffer(0x10000, 0xEE);
  for (const area_case& c : get_cases) {
    SCOPED_TRACE(c.area);
    EXPECT_EQ(mem_get_data(buffer.data(), c.area, c.asked), c.copied);
  }
  mem_oam[159] = 0x12;
  mem_oam[160] = 0x34;
  std::fill(buffer.begin(), buffer.end(), 0xEE);
  mem_get_data(buffer.data(), 3, 0x8000);
  EXPECT_EQ(buffer[159], 0x12);
  EXPECT_EQ(buffer[160], 0xEE) << "0xFEA0-0xFEFF is not exported";
}

TEST_F(MemTest, SetData_FillsAtMostTheAreaWithoutSideEffects) {
  std::vector<uint8_t> source(300, 0x5C);
  // Of the 300 bytes 256 fit, so the last one stored lands on IE at index 0xFF.
  mem_set_data(source.data(), 2, static_cast<uint32_t>(source.size()));
  EXPECT_EQ(mem_io[io_ly], 0x5C) << "written directly, not through the register logic";
  EXPECT_EQ(mem_io[io_ie], 0x5C);
  mem_oam[160] = 0x01;
  mem_set_data(source.data(), 3, 256);
  EXPECT_EQ(mem_oam[159], 0x5C);
  EXPECT_EQ(mem_oam[160], 0x01);
  const std::array<uint8_t, 4> before{mem_wram[0], mem_vram[0], mem_io[0], mem_oam[0]};
  mem_set_data(source.data(), 4, 300);
  EXPECT_EQ(before, (std::array<uint8_t, 4>{mem_wram[0], mem_vram[0], mem_io[0], mem_oam[0]}));
}

TEST_F(MemTest, Init_ClearsEveryArea) {
  mem_wram[5] = mem_vram[5] = mem_oam[200] = mem_io[0x90] = 1;
  mem_init();
  EXPECT_EQ(mem_wram[5], 0);
  EXPECT_EQ(mem_vram[5], 0);
  EXPECT_EQ(mem_oam[200], 0);
  EXPECT_EQ(mem_io[0x90], 0);
}

}  // namespace
