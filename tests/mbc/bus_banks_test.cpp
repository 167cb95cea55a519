/*
 * Checks cartridge bank switching by reading through the CPU bus rather than by inspecting mapper
 * registers. The table-driven test builds a numbered ROM, loads it, fills the cartridge RAM and
 * replays a list of bus writes. It then compares both switchable windows three times: after the
 * writes, after a cart reload and after loading a state saved before that reload. The loaded cart
 * and its RAM are global, so loading must come before filling and filling before the writes. A
 * second test follows single RAM writes into the backing array.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/emu.hpp"
#include "core/mem.hpp"
#include "mbc/mbc.hpp"
#include "save/save.hpp"
#include "support/console.hpp"
#include "support/rom_image.hpp"

// What the CPU reads through the bus after bank switches: every ROM bank holds its own number in
// every byte, every RAM bank 0x80 plus its number, so a byte read at 0x4000-0x7FFF or
// 0xA000-0xBFFF names the bank that the memory map shows there.
namespace {

struct control_write {
  uint16_t address;
  uint8_t value;
};

// The value banks gives the image size and has to agree with rom_code, for example 0x52 with 72.
// The writes run in order on a freshly loaded cart.
struct bus_case {
  const char* name;
  uint8_t type, rom_code, ram_code;
  uint32_t banks;
  std::vector<control_write> writes;
  uint8_t rom_byte;        // at 0x4000-0x7FFF
  uint8_t ram_byte;        // at 0xA000-0xBFFF
  uint8_t ram_after_load;  // the same after a state load
};

constexpr uint8_t rom_only_ram = 0x08, mbc1_ram = 0x02, mbc2 = 0x05, mbc3_ram = 0x12,
                  mbc5_ram = 0x1A;
// These are header codes. The MBC2 case passes no_ram because that mapper has its RAM built in.
constexpr uint8_t no_ram = 0x00, ram_8k = 0x02, ram_32k = 0x03;

// Bank numbers beyond the ROM wrap: 6 in 4 banks gives 2, and 0x50 (80) in 72 gives 8. MBC1 joins
// two registers, so 0x05 and 0x01 give 1 * 32 + 5 = 0x25. In the mode 1 case the 2 picks the RAM
// bank while the ROM stays at (2 * 32 + 3) mod 8 = 3. MBC2 tells its registers apart by address
// bit 8, and its RAM holds only low nibbles, so 0x80 reads as 0xF0. Carts without RAM read 0x00
// despite the fill.
const std::vector<bus_case> bus_cases = {
    {"NoMapper_IgnoresBankWrites", rom_only_ram, 0x00, ram_8k, 2, {{0x2000, 0x00}}, 1, 0x80, 0x80},
    {"Mbc1_Bank0SelectsBank1", mbc1_ram, 0x04, no_ram, 32, {{0x2000, 0x00}}, 1, 0x00, 0x00},
    {"Mbc1_HighBits", mbc1_ram, 0x05, no_ram, 64, {{0x2000, 0x05}, {0x4000, 0x01}}, 0x25, 0, 0},
    {"Mbc1_WrapsBy4Banks", mbc1_ram, 0x01, no_ram, 4, {{0x2000, 0x06}}, 2, 0x00, 0x00},
    {"Mbc1_Mode1RamBank2",
     mbc1_ram,
     0x02,
     ram_32k,
     8,
     {{0x2000, 0x03}, {0x0000, 0x0A}, {0x6000, 0x01}, {0x4000, 0x02}},
     3,
     0x82,
     0x82},
    {"Mbc1_RamDisabledStillReads",
     mbc1_ram,
     0x02,
     ram_32k,
     8,
     {{0x0000, 0x0A}, {0x6000, 0x01}, {0x4000, 0x03}, {0x0000, 0x00}},
     1,
     0x83,
     0x83},
    {"Mbc2_NibbleRam", mbc2, 0x03, no_ram, 16, {{0x0100, 0x05}, {0x0000, 0x0A}}, 5, 0xF0, 0xF0},
    {"Mbc3_Bank80MapsBank0", mbc3_ram, 0x02, ram_32k, 8, {{0x2000, 0x80}}, 0, 0x80, 0x80},
    {"Mbc3_RamBank3", mbc3_ram, 0x02, ram_32k, 8, {{0x2000, 0x07}, {0x4000, 0x03}}, 7, 0x83, 0x83},
    {"Mbc3_ClockRegisterShownAlsoAfterAStateLoad",
     mbc3_ram,
     0x02,
     ram_32k,
     8,
     {{0x4000, 0x02}, {0x4000, 0x08}},
     1,
     0x00,
     0x00},
    {"Mbc3_ClockRegisterLeftForRam",
     mbc3_ram,
     0x02,
     ram_32k,
     8,
     {{0x4000, 0x08}, {0x4000, 0x01}},
     1,
     0x81,
     0x81},
    {"Mbc5_Bank255Of256", mbc5_ram, 0x07, ram_32k, 256, {{0x2000, 0xFF}}, 0xFF, 0x80, 0x80},
    {"Mbc5_WrapsBy72Banks", mbc5_ram, 0x52, ram_8k, 72, {{0x2000, 0x50}}, 8, 0x80, 0x80},
    {"Mbc5_RamBank2", mbc5_ram, 0x02, ram_32k, 8, {{0x2000, 0x03}, {0x4000, 0x02}}, 3, 0x82, 0x82},
};

std::vector<uint8_t> numbered_banks(uint8_t type, uint8_t rom_code, uint8_t ram_code,
                                    uint32_t banks) {
  std::vector<uint8_t> rom = test_support::rom_image(type, rom_code, ram_code, banks * 0x4000u);
  // Starts at 1 so that the header in bank 0 survives. The number must fit in a byte, which holds
  // up to 256 banks.
  for (uint32_t b = 1; b < banks; ++b)
    std::fill(rom.begin() + b * 0x4000, rom.begin() + (b + 1) * 0x4000, static_cast<uint8_t>(b));
  return rom;
}

// Writes the backing store directly, so RAM need not be enabled. Offset 0x4000 lies in bank 2 and
// gets 0x82. Call it after loading, since a load clears the RAM.
void fill_ram_banks() {
  std::vector<uint8_t> ram(mbc_sram_capacity);
  for (uint32_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<uint8_t>(0x80 + i / 0x2000);
  mbc_set_sram_data(ram.data(), static_cast<uint32_t>(ram.size()));
}

// The bytes at both ends of each 4 KiB page of the two windows.
void expect_windows(uint8_t rom_byte, uint8_t ram_byte, const char* when) {
  // The lower window stays on bank 0 even in MBC1 mode 1, where 2 * 32 = 64 wraps to 0 in 8 banks.
  for (uint16_t address : {0x0000, 0x0FFF, 0x1000, 0x3FFF})
    EXPECT_EQ(mem_readb(address), 0) << when << ", bank 0 at " << std::hex << address;
  for (uint16_t address : {0x4000, 0x4FFF, 0x5000, 0x7FFF})
    EXPECT_EQ(mem_readb(address), rom_byte) << when << " at " << std::hex << address;
  for (uint16_t address : {0xA000, 0xAFFF, 0xB000, 0xBFFF})
    EXPECT_EQ(mem_readb(address), ram_byte) << when << " at " << std::hex << address;
}

TEST(BusBanks, ReadsShowTheSelectedBanksAfterSwitchesReloadsAndStateLoads) {
  for (const bus_case& c : bus_cases) {
    SCOPED_TRACE(c.name);
    test_support::console quiet;
    test_support::loaded_rom cart(numbered_banks(c.type, c.rom_code, c.ram_code, c.banks));
    ASSERT_TRUE(cart.loaded());
    fill_ram_banks();
    for (const control_write& w : c.writes) mem_writeb(w.address, w.value);
    expect_windows(c.rom_byte, c.ram_byte, "after the writes");

    std::vector<uint8_t> state(save_state_size());
    ASSERT_GT(save_state_to_buffer(state.data(), static_cast<uint32_t>(state.size())), 0u);
    ASSERT_TRUE(emu_load_cart(cart.file("game.gb").c_str()));
    // The power-on banks, with the RAM cleared.
    expect_windows(1, c.type == mbc2 ? 0xF0 : 0x00, "after a reload");
    // The reload has reset the banks and cleared the RAM, so the selected banks and the fill
    // pattern can only come back from the state.
    ASSERT_EQ(load_state_from_buffer(state.data(), static_cast<uint32_t>(state.size())), 1);
    expect_windows(c.rom_byte, c.ram_after_load, "after the state load");
  }
}

TEST(BusBanks, RamWritesThroughTheBusLandInTheSelectedBankOnlyWhenEnabled) {
  test_support::console quiet;
  test_support::loaded_rom cart(numbered_banks(mbc1_ram, 0x02, ram_32k, 8));
  ASSERT_TRUE(cart.loaded());
  // The first element names its type so that the list's type can be deduced. Mode 1 has to be on
  // for the write to 0x4000 to select RAM bank 2.
  for (const control_write& w : {control_write{0x0000, 0x0A}, {0x6000, 0x01}, {0x4000, 0x02}})
    mem_writeb(w.address, w.value);
  mem_writeb(0xB123, 0x5A);
  EXPECT_EQ(mem_readb(0xB123), 0x5A);
  // 0xB123 lies 0x1123 into the window, so in bank 2 it lands at 0x4000 + 0x1123 = 0x5123.
  EXPECT_EQ(mbc_sram[2 * 0x2000 + 0x1123], 0x5A);
  mem_writeb(0x0000, 0x00);
  mem_writeb(0xB123, 0x77);
  EXPECT_EQ(mem_readb(0xB123), 0x5A) << "a write to disabled RAM is dropped";
  // Bank selection still works while RAM is disabled. Bank 1 reads zero because this test never
  // fills the RAM.
  mem_writeb(0x4000, 0x01);
  EXPECT_EQ(mem_readb(0xB123), 0x00) << "bank 1 shows";
}

}  // namespace
