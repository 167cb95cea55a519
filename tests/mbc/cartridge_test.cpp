/*
 * Checks what mbc_init leaves behind for given header bytes: the console text, the sizes, the read
 * and write handlers and the starting registers. It then checks how cartridge RAM and a stored
 * register block are copied in and out. The tests build a test_cart, whose constructor runs
 * mbc_init, and look at the emulator's global state afterwards. That state is shared, so only one
 * cart may be alive at a time; the table loops rely on the destructor unloading each cart before
 * the next row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "mbc/cart_fixture.hpp"

namespace {

// Steps one character past each hit until find gives npos. Info lines do not count: the "all
// messages in order" row has three warnings and one error, so it gives 4.
long count_waiting_lines(const std::string& text) {
  long lines = 0;
  for (const char* word : {"Warning: ", "Error: "})
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
      ++lines;
  return lines;
}

// The messages field is the whole console output, compared exactly, so a line added, lost or moved
// fails the row.
struct header_case {
  const char* name;
  uint8_t type, rom_code, ram_code;
  uint32_t banks;
  const char* messages;
  uint32_t rom_size, ram_size;
  void (*write)(uint16_t, uint8_t);
  bool banked;
  uint16_t ram_enabled;
};

constexpr const char* mismatch = "Error: Invalid ROM size. Please check that it is not corrupt.\n";

// A valid ROM code n below 8 stands for 0x8000 << n bytes: code 2 gives 0x20000, or 8 banks. When
// header and image disagree, the expected size is the smaller of the two, and an unknown code
// gives 0. Code 0x52 means 72 banks: 72 * 0x4000 = 0x120000.
const std::vector<header_case> header_cases = {
    {"plain", 0x00, 0x00, 0x00, 2, "Info: No mapper\n", 0x8000, 0, mbc_write_none, false, 1},
    {"header 64k, image 32k", 0x01, 0x01, 0x00, 2,
     "Error: Invalid ROM size. Please check that it is not corrupt.\nInfo: MBC1 mapper\n", 0x8000,
     0, mbc_write_mbc1, true, 0},
    {"header 32k, image 64k", 0x00, 0x00, 0x00, 4,
     "Error: Invalid ROM size. Please check that it is not corrupt.\nInfo: No mapper\n", 0x8000, 0,
     mbc_write_none, false, 1},
    {"invalid rom code", 0x01, 0x09, 0x00, 2,
     "Warning: Invalid ROM size byte\n"
     "Error: Invalid ROM size. Please check that it is not corrupt.\nInfo: MBC1 mapper\n",
     0, 0, mbc_write_mbc1, true, 0},
    {"2k ram", 0x03, 0x00, 0x01, 2, "Info: MBC1 mapper\n", 0x8000, 0x800, mbc_write_mbc1, true, 0},
    {"invalid ram code", 0x03, 0x00, 0x05, 2, "Warning: Invalid RAM size byte\nInfo: MBC1 mapper\n",
     0x8000, 0, mbc_write_mbc1, true, 0},
    {"all messages in order", 0x0B, 0x60, 0x04, 2,
     "Warning: Invalid ROM size byte\n"
     "Error: Invalid ROM size. Please check that it is not corrupt.\n"
     "Warning: Invalid RAM size byte\n"
     "Warning: Unknown cartridge type 0b. Will be emulated as MBC3\n",
     0, 0, mbc_write_mbc3, true, 0},
    {"mbc2 has its own ram", 0x06, 0x00, 0x00, 2, "Info: MBC2 mapper\n", 0x8000, 512,
     mbc_write_mbc2, true, 0},
    {"mbc3", 0x10, 0x00, 0x03, 2, "Info: MBC3 mapper\n", 0x8000, 0x8000, mbc_write_mbc3, true, 0},
    {"mbc5", 0x1B, 0x02, 0x02, 8, "Info: MBC5 mapper\n", 0x20000, 0x2000, mbc_write_mbc5, true, 0},
    {"unknown ff", 0xFF, 0x00, 0x00, 2,
     "Warning: Unknown cartridge type ff. Will be emulated as MBC3\n", 0x8000, 0, mbc_write_mbc3,
     true, 0},
    {"1152k code", 0x19, 0x52, 0x00, 72, "Info: MBC5 mapper\n", 0x120000, 0, mbc_write_mbc5, true,
     0},
};

TEST(MbcHeader, Init_ReportsInOrderAndSetsSizesAndHandlers) {
  for (const header_case& c : header_cases) {
    SCOPED_TRACE(c.name);
    test_cart cart(c.type, c.rom_code, c.ram_code, c.banks);
    EXPECT_EQ(cart.messages(), c.messages);
    // Each warning and error waits for one character.
    EXPECT_EQ(cart.input_consumed(), count_waiting_lines(cart.messages()));
    EXPECT_EQ(mbc_rom_size, c.rom_size);
    EXPECT_EQ(mbc_ram_size, c.ram_size);
    EXPECT_EQ(mbc_write, c.write);
    EXPECT_EQ(mbc_read, c.banked ? mbc_read_banked : mbc_read_plain);
    const mbc_params& p = *mbc_get_params();
    EXPECT_EQ(p.rom_bank, 1);
    EXPECT_EQ(p.ram_bank, 0);
    EXPECT_EQ(p.mode, 0);
    EXPECT_EQ(p.ram_enabled, c.ram_enabled);
  }
}

// The inner scope unloads the first cart before the second starts. The second has no RAM at all,
// yet the whole buffer must be zero, not just the part a cartridge uses.
TEST(MbcHeader, Init_ClearsRamLeftByAnEarlierCartridge) {
  {
    test_cart first(0x03, 0x00, 0x03, 2);
    std::fill(mbc_sram, mbc_sram + mbc_sram_capacity, 0x5A);
  }
  test_cart second(0x01, 0x00, 0x00, 2);
  EXPECT_TRUE(
      std::all_of(mbc_sram, mbc_sram + mbc_sram_capacity, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(mbc_sram_read(0xA123), 0);
}

TEST(MbcRam, GetAndSet_CopyNoMoreThanTheCartridgeRam) {
  test_cart cart(0x03, 0x00, 0x02, 2);  // 8 KiB
  std::vector<uint8_t> source(40000, 0x77);
  // Marks the first byte past the 8 KiB, so a copy that follows the length of the source instead
  // of the cartridge's RAM would overwrite it.
  mbc_sram[8192] = 0x11;
  mbc_set_sram_data(source.data(), static_cast<uint32_t>(source.size()));
  EXPECT_EQ(mbc_sram[8191], 0x77);
  EXPECT_EQ(mbc_sram[8192], 0x11);

  // Here the caller's length is the limit: 100 bytes are copied and byte 100 keeps its zero. With
  // a larger buffer the cartridge's 8192 bytes are the limit.
  std::array<uint8_t, 200> small{};
  EXPECT_EQ(mbc_get_sram_data(small.data(), 100), 100u);
  EXPECT_EQ(small[99], 0x77);
  EXPECT_EQ(small[100], 0x00);
  std::vector<uint8_t> big(mbc_sram_capacity);
  EXPECT_EQ(mbc_get_sram_data(big.data(), mbc_sram_capacity), 8192u);
}

TEST(MbcRam, Get_NothingWithoutRam) {
  test_cart cart(0x01, 0x00, 0x00, 2);
  std::array<uint8_t, 16> buffer{};
  EXPECT_EQ(mbc_get_sram_data(buffer.data(), buffer.size()), 0u);
}

struct clamp_case {
  const char* name;
  uint8_t ram_code, rom_code;
  uint32_t banks;
  mbc_params stored, expected;
};

// With 8 ROM banks 0xFFFF wraps to 7, and with 4 RAM banks 9 wraps to 1. A count of zero leaves
// nothing to wrap by, so the bank must come out as 0.
const clamp_case clamp_cases[] = {
    {"in range stays", 0x03, 0x02, 8, {5, 1, 3, 1}, {5, 1, 3, 1}},
    {"wrapped by counts", 0x03, 0x02, 8, {0xFFFF, 7, 9, 3}, {7, 1, 1, 1}},
    {"no ram, bank 0", 0x00, 0x02, 8, {3, 0, 2, 0}, {3, 0, 0, 0}},
    {"no rom banks, bank 0", 0x02, 0x09, 2, {1, 0, 0, 0}, {0, 0, 0, 0}},
};

TEST(MbcParams, Clamp_BringsAStoredBlockIntoRange) {
  for (const clamp_case& c : clamp_cases) {
    SCOPED_TRACE(c.name);
    test_cart cart(0x1B, c.rom_code, c.ram_code, c.banks);
    mbc_set_params(c.stored);
    const mbc_params& p = *mbc_get_params();
    EXPECT_EQ(p.rom_bank, c.expected.rom_bank);
    EXPECT_EQ(p.mode, c.expected.mode);
    EXPECT_EQ(p.ram_bank, c.expected.ram_bank);
    EXPECT_EQ(p.ram_enabled, c.expected.ram_enabled);
  }
}

}  // namespace
