/*
 * Writes small made-up ROM files to a scratch folder, loads them with emu_load_cart and reads the
 * emulator's globals to check the image, the refusal of bad paths, the boot hand-over and what
 * emu_do_frame advances. Those globals outlive a test, so TearDown unloads after each one. look()
 * gathers a sample of the machine's state into a machine_view that compares as one value; since it
 * also changes the machine, each call needs a load of its own before it.
 */
#include "core/emu.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/io.hpp"
#include "core/mem.hpp"
#include "core/timer.hpp"
#include "cpu/cpu.hpp"
#include "mbc/mbc.hpp"
#include "support/console.hpp"
#include "support/files.hpp"

namespace {

// A scratch folder for ROM files, with the console quiet and its waits answered by end of input.
class EmuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    dir_ = folder_.path();
  }
  // Runs before the fixture's members are destroyed, so the cartridge is unloaded while folder_
  // still exists.
  void TearDown() override { emu_unload(); }
  std::string write_rom(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(test_support::write_file(path, bytes));
    return path;
  }

  test_support::console quiet_;
  test_support::scratch_folder folder_;
  std::string dir_;
};

// `size` bytes counting up, with a header naming an MBC1 of 4 MiB so that mbc_rom_size shows the
// image size (the smaller of the two).
std::vector<uint8_t> counting_rom(size_t size) {
  std::vector<uint8_t> rom(size);
  // For the sizes in size_cases the last byte is 0xFC, or 0x03 for 32 KiB + 1, so it can be told
  // from the 0xFF fill after it.
  for (size_t i = 0; i < size; ++i) rom[i] = static_cast<uint8_t>(i * 7 + 3);
  if (size > 0x149) {
    rom[0x147] = 0x01;
    rom[0x148] = 0x07;
    rom[0x149] = 0x00;
  }
  return rom;
}

struct size_case {
  uint32_t file, image;
};

// Banks are 16 KiB and an image has at least two: 40 KiB is two and a half banks and becomes
// three, as does a single byte over 32 KiB.
const size_case size_cases[] = {
    {20 * 1024, 32 * 1024}, {32 * 1024, 32 * 1024},     {32 * 1024 + 1, 48 * 1024},
    {40 * 1024, 48 * 1024}, {1024 * 1024, 1024 * 1024},
};

TEST_F(EmuTest, LoadCart_RoundsTheImageUpToWholeBanksFilledWithFF) {
  for (const size_case& c : size_cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> rom = counting_rom(c.file);
    ASSERT_EQ(emu_load_cart(write_rom("sized.gb", rom).c_str()), 1);
    EXPECT_EQ(mbc_rom_size, c.image);
    EXPECT_EQ(mem_rom[c.file - 1], rom.back());
    for (uint32_t i = c.file; i < c.image; ++i) ASSERT_EQ(mem_rom[i], 0xFF) << i;
  }
}

// Size 0 cannot be a row of size_cases, because c.file - 1 would wrap round there.
TEST_F(EmuTest, LoadCart_EmptyFileGivesA32kImageOfFF) {
  ASSERT_EQ(emu_load_cart(write_rom("empty.gb", {}).c_str()), 1);
  for (uint32_t i = 0; i < 0x8000; ++i) ASSERT_EQ(mem_rom[i], 0xFF) << i;
}

TEST_F(EmuTest, LoadCart_RefusesAndChangesNothing) {
  const std::string good = write_rom("good.gb", counting_rom(0x8000));
  ASSERT_EQ(emu_load_cart(good.c_str()), 1);
  const uint8_t* image = mem_rom;

  // The folder, a slash and 254 - dir_.size() letters make exactly 255 characters, the longest
  // path accepted; dir_ must not exceed 254 or the subtraction wraps. The longer path gets a real
  // file too, so only its length can cause the refusal.
  const std::string fits = dir_ + "/" + std::string(254 - dir_.size(), 'n');
  const std::string too_long = fits + "x";
  ASSERT_EQ(fits.size(), 255u);
  write_rom(too_long.substr(dir_.size() + 1), counting_rom(0x8000));
  write_rom(fits.substr(dir_.size() + 1), counting_rom(0x8000));

  const std::string refused[] = {too_long, dir_ + "/missing.gb", dir_};
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    EXPECT_EQ(emu_load_cart(path.c_str()), 0);
    EXPECT_STREQ(emu_file_name, good.c_str());
    EXPECT_EQ(mem_rom, image);
  }
  EXPECT_EQ(emu_load_cart(fits.c_str()), 1);
  EXPECT_STREQ(emu_file_name, fits.c_str());
}

// The boot ROM's flags depend on the header checksum at 0x014D; its picture is made from the
// logo bytes 0x0104-0x0133: two bytes per tile from 0x8010, each nibble two rows of bit plane 0.
TEST_F(EmuTest, LoadCart_HandsOverWithTheBootRomsFlagsAndPicture) {
  for (const uint8_t checksum : {0x00, 0x42}) {
    SCOPED_TRACE(int(checksum));
    std::vector<uint8_t> rom(0x8000, 0x00);
    for (int i = 0; i < 48; ++i) rom[0x104 + i] = static_cast<uint8_t>(0x5A + i);
    rom[0x104] = 0xC6;  // tile 1 rows 0-3 from nibbles 0xC and 0x6
    rom[0x14D] = checksum;
    ASSERT_EQ(emu_load_cart(write_rom("logo.gb", rom).c_str()), 1);
    EXPECT_EQ(cpu_registers[cpu_reg_f], checksum ? 0xB0 : 0x80);
    EXPECT_EQ(cpu_registers[cpu_reg_h] << 8 | cpu_registers[cpu_reg_l], 0x014D);
    // 0xC is 1100 and doubles to 11110000, 0xF0; 0x6 is 0110 and doubles to 0x3C. Each fills two
    // rows, and the zeros between are bit plane 1.
    const std::vector<uint8_t> tile_1(mem_vram + 0x10, mem_vram + 0x18);
    EXPECT_EQ(tile_1, (std::vector<uint8_t>{0xF0, 0x00, 0xF0, 0x00, 0x3C, 0x00, 0x3C, 0x00}));
    EXPECT_EQ(mem_vram[0x1904], 1);
    EXPECT_EQ(mem_vram[0x190F], 12);
    EXPECT_EQ(mem_vram[0x1910], 25);
    EXPECT_EQ(mem_vram[0x1924], 13);
    EXPECT_EQ(mem_vram[0x192F], 24);
    EXPECT_EQ(mem_vram[0x190], 0x3C) << "the registered mark, tile 25";
    EXPECT_EQ(mem_vram[0x1903], 0);
    EXPECT_EQ(mem_vram[0], 0) << "tile 0 stays blank";
  }
}

// Everything a running game can see right after a load.
struct machine_view {
  uint32_t rom_size, ram_size;
  uint8_t (*read)(uint16_t);
  void (*write)(uint16_t, uint8_t);
  std::array<uint16_t, 4> params;
  std::array<uint8_t, 4> banked_bytes;
  std::array<uint8_t, mem_io_size> io;
  std::array<uint8_t, 64> wram, vram, oam, sram;
  std::array<uint8_t, cpu_state_size> cpu;
  uint8_t p1_directions, div_after_one_tick, tima_after_16;
  bool operator==(const machine_view&) const = default;
};

// Copies registers and memory first, because the pokes after them change P1, DIV, TAC and TIMA.
// The 64-byte windows at 0x100 in work and video RAM, and at 0x2000 in cartridge RAM, lie where
// the second-load test leaves its marks.
machine_view look() {
  machine_view v{};
  v.rom_size = mbc_rom_size;
  v.ram_size = mbc_ram_size;
  v.read = mbc_read;
  v.write = mbc_write;
  const mbc_params& p = *mbc_get_params();
  v.params = {p.rom_bank, p.mode, p.ram_bank, p.ram_enabled};
  v.banked_bytes = {mem_readb(0x0000), mem_readb(0x4000), mem_readb(0x7FFF), mem_readb(0xA000)};
  std::memcpy(v.io.data(), mem_io, mem_io_size);
  std::memcpy(v.wram.data(), mem_wram + 0x100, 64);
  std::memcpy(v.vram.data(), mem_vram + 0x100, 64);
  std::memcpy(v.oam.data(), mem_oam, 64);
  std::memcpy(v.sram.data(), mbc_sram + 0x2000, 64);
  cpu_get_state(v.cpu.data());
  mem_writeb(0xFF00, 0x20);
  v.p1_directions = mem_readb(0xFF00);
  // The timer's phase within a step cannot be read, only seen in when DIV and TIMA next count. TAC
  // 0x05 makes TIMA count every 16 clock cycles.
  timer_tick(4);
  v.div_after_one_tick = mem_readb(0xFF04);
  mem_writeb(0xFF07, 0x05);
  timer_tick(12);
  mem_writeb(0xFF07, 0x05);
  timer_tick(16);
  v.tima_after_16 = mem_readb(0xFF05);
  return v;
}

std::vector<uint8_t> banked_rom(uint8_t type, uint8_t rom_code, uint8_t ram_code, int banks) {
  std::vector<uint8_t> rom(banks * 0x4000);
  // The high nibble is the bank and the low one runs 0 to 12, so a read tells which bank is
  // mapped: 0x4000 in bank 1 holds 0x14.
  for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i / 0x4000 * 16 + i % 13);
  rom[0x147] = type;
  rom[0x148] = rom_code;
  rom[0x149] = ram_code;
  return rom;
}

TEST_F(EmuTest, LoadCart_SecondLoadBehavesLikeAFirstLoad) {
  const std::string first = write_rom("first.gb", banked_rom(0x03, 0x01, 0x03, 4));
  const std::string second = write_rom("second.gb", banked_rom(0x1B, 0x02, 0x02, 8));
  ASSERT_EQ(emu_load_cart(second.c_str()), 1);
  const machine_view fresh = look();

  ASSERT_EQ(emu_load_cart(first.c_str()), 1);
  // Order matters on this MBC1: RAM is enabled and mode 1 set before bank 1 is chosen, so the 0x99
  // bytes land in the second 8 KiB of cartridge RAM, which look() samples. The DMA, timer and held
  // keys are further state that must not survive the next load.
  mem_writeb(0x0000, 0x0A);
  mem_writeb(0x6000, 0x01);
  mem_writeb(0x4000, 0x01);
  mem_writeb(0x2000, 0x03);
  for (uint16_t a = 0xA000; a < 0xC000; ++a) mem_writeb(a, 0x99);
  for (uint16_t a = 0x8000; a < 0x8200; ++a) mem_writeb(a, 0x98);
  for (uint16_t a = 0xC000; a < 0xC200; ++a) mem_writeb(a, 0x97);
  mem_writeb(0xFF46, 0xC0);
  mem_writeb(0xFF07, 0x06);
  timer_tick(100);
  io_key_press(0, 1);
  io_key_press(7, 1);

  ASSERT_EQ(emu_load_cart(second.c_str()), 1);
  EXPECT_TRUE(look() == fresh);
  EXPECT_STREQ(emu_file_name, second.c_str());
}

// A program at 0x100 that counts in work RAM forever: LD HL,0xC000; loop: INC (HL); JR loop.
std::vector<uint8_t> looping_rom() {
  // JR ends at 0x0106, and its offset of -3 leads back to INC (HL) at 0x0103.
  std::vector<uint8_t> rom(0x8000, 0x00);
  const uint8_t program[] = {0x21, 0x00, 0xC0, 0x34, 0x18, 0xFD};
  std::memcpy(&rom[0x100], program, sizeof program);
  return rom;
}

TEST_F(EmuTest, DoFrame_DrawFlagChangesNothingButThePicture) {
  const std::string path = write_rom("loop.gb", looping_rom());
  std::array<machine_view, 2> views;
  for (int draw = 0; draw < 2; ++draw) {
    ASSERT_EQ(emu_load_cart(path.c_str()), 1);
    for (int frame = 0; frame < 3; ++frame) emu_do_frame(draw);
    views[draw] = look();
  }
  EXPECT_TRUE(views[0] == views[1]);
}

TEST_F(EmuTest, DoFrame_RunsOneFrameOfClockCyclesThroughTheTimer) {
  ASSERT_EQ(emu_load_cart(write_rom("loop.gb", looping_rom()).c_str()), 1);
  emu_do_frame(1);
  const uint8_t div_before = mem_io[io_div];
  const uint8_t count_before = mem_wram[0];
  emu_do_frame(1);
  // 70224 clock cycles a frame: 274 or 275 DIV steps of 256 cycles.
  const int div_steps = static_cast<uint8_t>(mem_io[io_div] - div_before);
  // DIV is 8 bits wide, so the difference wraps and the accepted values are 18 and 19.
  EXPECT_TRUE(div_steps == 274 % 256 || div_steps == 275 % 256) << div_steps;
  // One pass of the loop takes 24 clock cycles, so a frame adds about 2926 counts, which is 110
  // after the byte wraps and so not 0.
  EXPECT_NE(mem_wram[0], count_before);
}

}  // namespace
