/*
 * Drives the mappers with the control writes a game would make, then checks which banks are
 * selected, when cartridge RAM takes writes and where a RAM byte lands. Each table row runs on a
 * fresh test_cart, so no row depends on an earlier one. ROM banks are judged by the number stored
 * in the bank itself, read through mbc_read, which tests the mapping and not just the register.
 * RAM banks and the enable flag come from mbc_get_params, and the RAM tests compare mbc_sram with
 * what the handlers return.
 */
#include <gtest/gtest.h>

#include <vector>

#include "mbc/cart_fixture.hpp"

namespace {

struct control_write {
  uint16_t address;
  uint8_t value;
};

// The writes run in order on a cart that starts with ROM bank 1 and RAM bank 0, so a row expecting
// 1 and 0 can also show that a write was ignored.
struct bank_case {
  const char* name;
  uint8_t type, rom_code, ram_code;
  uint32_t banks;
  std::vector<control_write> writes;
  int rom_bank, ram_bank;
};

constexpr uint8_t mbc1 = 0x03, mbc2 = 0x06, mbc3 = 0x13, mbc5 = 0x1B;
// The number in each name counts 16 KiB banks, 2 << code: 0x05 gives 64. It has to agree with the
// row's banks field, or mbc_init reports a size mismatch.
constexpr uint8_t rom_8 = 0x02, rom_16 = 0x03, rom_32 = 0x04, rom_64 = 0x05;
constexpr uint8_t no_ram = 0x00, ram_8k = 0x02, ram_32k = 0x03;

// MBC1 joins five low bits from 0x2000 with two high bits from 0x4000, then wraps by the bank
// count. Low 5 with high 1 is 0x25, which stays on 64 banks but becomes 5 on 32. Low bits of zero
// turn into 1 before the wrap: 0x20 gives bank 1, while 0x04 on four banks is not zero and wraps
// to bank 0. MBC3 turns only a written 0x00 into 1, so 0x80 ends at bank 0. MBC5 has no such step,
// and 0x00 selects bank 0.
const std::vector<bank_case> bank_cases = {
    {"Mbc1_Write00SelectsBank1", mbc1, rom_32, no_ram, 32, {{0x2000, 0x00}}, 1, 0},
    {"Mbc1_Write05SelectsBank5", mbc1, rom_32, no_ram, 32, {{0x2000, 0x05}}, 5, 0},
    {"Mbc1_HighBitsWrapBy32Banks",
     mbc1,
     rom_32,
     no_ram,
     32,
     {{0x2000, 0x05}, {0x4000, 0x01}},
     5,
     0},
    {"Mbc1_HighBitsSelectBank25Of64",
     mbc1,
     rom_64,
     no_ram,
     64,
     {{0x2000, 0x05}, {0x4000, 0x01}},
     0x25,
     0},
    {"Mbc1_Write20SelectsLowBits1", mbc1, rom_64, no_ram, 64, {{0x2000, 0x20}}, 1, 0},
    {"Mbc1_Write60KeepsHighBitsWithLow1",
     mbc1,
     rom_64,
     no_ram,
     64,
     {{0x4000, 0x01}, {0x2000, 0x60}},
     0x21,
     0},
    {"Mbc1_Write04SelectsBank0Of4", mbc1, 0x01, no_ram, 4, {{0x2000, 0x04}}, 0, 0},
    {"Mbc1_Write05SelectsBank1Of4", mbc1, 0x01, no_ram, 4, {{0x2000, 0x05}}, 1, 0},
    {"Mbc1_Mode1SelectsRamBank2",
     mbc1,
     rom_32,
     ram_32k,
     32,
     {{0x2000, 0x03}, {0x6000, 0x01}, {0x4000, 0x02}},
     3,
     2},
    {"Mbc1_Mode1RamBankWrapsBy8k",
     mbc1,
     rom_32,
     ram_8k,
     32,
     {{0x6000, 0x01}, {0x4000, 0x03}},
     1,
     0},
    {"Mbc1_NoRamSelectsBank0", mbc1, rom_32, no_ram, 32, {{0x6000, 0x01}, {0x4000, 0x03}}, 1, 0},
    {"Mbc1_InvalidRomSizeSelectsBank0", mbc1, 0x09, no_ram, 2, {{0x2000, 0x05}}, 0, 0},
    {"Mbc1_ModeWriteChangesNoBank",
     mbc1,
     rom_32,
     ram_32k,
     32,
     {{0x2000, 0x07}, {0x6000, 0x01}},
     7,
     0},
    {"Mbc2_Write0100SelectsBank5", mbc2, rom_16, no_ram, 16, {{0x0100, 0x05}}, 5, 0},
    {"Mbc2_Write2100ZeroSelectsBank1",
     mbc2,
     rom_16,
     no_ram,
     16,
     {{0x0100, 0x05}, {0x2100, 0x00}},
     1,
     0},
    {"Mbc2_UsesLowNibbleWrapped", mbc2, rom_8, no_ram, 8, {{0x2100, 0x1B}}, 3, 0},
    {"Mbc2_AddressBit8ClearSelectsNoBank",
     mbc2,
     rom_16,
     no_ram,
     16,
     {{0x0000, 0x05}, {0x2000, 0x05}, {0x4100, 0x05}},
     1,
     0},
    {"Mbc3_Write80SelectsBank0", mbc3, rom_8, ram_32k, 8, {{0x2000, 0x80}}, 0, 0},
    {"Mbc3_Write00SelectsBank1", mbc3, rom_8, ram_32k, 8, {{0x2000, 0x05}, {0x2000, 0x00}}, 1, 0},
    {"Mbc3_BankWrapsByCount", mbc3, rom_8, ram_32k, 8, {{0x2000, 0x0B}}, 3, 0},
    {"Mbc3_Write01SelectsRamBank1", mbc3, rom_8, ram_32k, 8, {{0x4000, 0x01}}, 1, 1},
    {"Mbc3_ClockRegisterKeepsRamBank",
     mbc3,
     rom_8,
     ram_32k,
     8,
     {{0x4000, 0x02}, {0x4000, 0x09}},
     1,
     2},
    {"Mbc5_Write00SelectsBank0", mbc5, rom_8, ram_32k, 8, {{0x2000, 0x00}}, 0, 0},
    {"Mbc5_BankWrapsByCount", mbc5, rom_8, ram_32k, 8, {{0x2000, 0x0B}}, 3, 0},
    {"Mbc5_Write3000KeepsBank", mbc5, rom_8, ram_32k, 8, {{0x2000, 0x06}, {0x3000, 0xFF}}, 6, 0},
    {"Mbc5_RamBankUsesLowNibbleWrapped", mbc5, rom_8, ram_32k, 8, {{0x4000, 0x1E}}, 1, 2},
    {"Mbc5_LatchAreaIgnored", mbc5, rom_8, ram_32k, 8, {{0x6000, 0x03}}, 1, 0},
};

TEST(MbcBanks, ControlWrites_SelectTheBankTheHardwareWould) {
  for (const bank_case& c : bank_cases) {
    SCOPED_TRACE(c.name);
    test_cart cart(c.type, c.rom_code, c.ram_code, c.banks);
    for (const control_write& w : c.writes) mbc_write(w.address, w.value);
    EXPECT_EQ(test_cart::mapped_bank(), c.rom_bank);
    EXPECT_EQ(mbc_get_params()->ram_bank, c.ram_bank);
    EXPECT_EQ(mbc_read(test_cart::bank_marker), 0) << "bank 0 stays at 0x0000-0x3FFF";
  }
}

// One write goes to each control area. With a mapper, 0x0A at 0x2000 would wrap to bank 0 of 2, so
// reading marker 1 in the upper area shows that it had no effect.
TEST(MbcBanks, NoMapper_IgnoresControlWritesAndReadsThe32kImage) {
  test_cart cart(0x00, 0x00, 0x00, 2);
  for (uint16_t address : {0x0000, 0x2000, 0x4000, 0x6000}) mbc_write(address, 0x0A);
  EXPECT_EQ(mbc_get_params()->ram_enabled, 1);
  EXPECT_EQ(mbc_read(0x4000 + test_cart::bank_marker), 1);
  EXPECT_EQ(mbc_read(test_cart::bank_marker), 0);
}

struct enable_case {
  const char* name;
  uint8_t type;
  bool enabled_before;
  uint16_t address;
  uint8_t value;
  uint16_t enabled_after;
};

// The whole byte counts: 0x1A ends in the nibble A but still disables. On MBC2, address bit 8
// decides between enable and bank select, so the same 0x0A at 0x0100 leaves RAM off.
const enable_case enable_cases[] = {
    {"Mbc1_0AEnables", mbc1, false, 0x0000, 0x0A, 1},
    {"Mbc1_1ADisables", mbc1, true, 0x1FFF, 0x1A, 0},
    {"Mbc2_0AEnables", mbc2, false, 0x0000, 0x0A, 1},
    {"Mbc2_0AAt0100SelectsABankInstead", mbc2, false, 0x0100, 0x0A, 0},
    {"Mbc2_00At0100LeavesRamOn", mbc2, true, 0x0100, 0x00, 1},
    {"Mbc3_0AEnables", mbc3, false, 0x1000, 0x0A, 1},
    {"Mbc3_FFDisables", mbc3, true, 0x0000, 0xFF, 0},
    {"Mbc5_BankWriteLeavesRamOn", mbc5, true, 0x2000, 0x00, 1},
};

TEST(MbcRamEnable, OnlyExactly0AAtTheEnableAddressesEnables) {
  for (const enable_case& c : enable_cases) {
    SCOPED_TRACE(c.name);
    test_cart cart(c.type, rom_8, ram_32k, 8);
    if (c.enabled_before) mbc_write(0x0000, 0x0A);
    mbc_write(c.address, c.value);
    EXPECT_EQ(mbc_get_params()->ram_enabled, c.enabled_after);
  }
}

TEST(MbcSram, Disabled_ReadsStoredBytesAndDropsWrites) {
  test_cart cart(mbc1, rom_8, ram_8k, 8);
  // Stored directly, since a write through the handler would be dropped while RAM is disabled. The
  // enable gates writes only; reads still return the stored byte.
  mbc_sram[0x0123] = 0x42;
  const uint32_t before = mbc_sram_change_count;
  mbc_sram_write(0xA123, 0x99);
  EXPECT_EQ(mbc_sram_read(0xA123), 0x42);
  EXPECT_EQ(mbc_sram_change_count, before);
}

TEST(MbcSram, Write_GoesToTheSelectedBankAndCountsChanges) {
  test_cart cart(mbc1, rom_8, ram_32k, 8);
  mbc_write(0x0000, 0x0A);
  // Mode 1 makes the next write to 0x4000 choose a RAM bank. The byte at 0xBFFF then lands at 2 *
  // 0x2000 + 0x1FFF = 0x5FFF.
  mbc_write(0x6000, 0x01);
  mbc_write(0x4000, 0x02);
  const uint32_t before = mbc_sram_change_count;
  mbc_sram_write(0xBFFF, 0x55);
  EXPECT_EQ(mbc_sram[2 * 0x2000 + 0x1FFF], 0x55);
  EXPECT_EQ(mbc_sram_read(0xBFFF), 0x55);
  EXPECT_EQ(mbc_sram_change_count, before + 1);
  mbc_sram_write(0xBFFF, 0x55);  // same byte: no change
  EXPECT_EQ(mbc_sram_change_count, before + 1);
  mbc_write(0x0000, 0x00);
  mbc_sram_write(0xBFFF, 0x66);  // dropped
  EXPECT_EQ(mbc_sram_change_count, before + 1);
  EXPECT_EQ(mbc_sram_read(0xBFFF), 0x55);
}

// The RAM code in the header plays no part here. Addresses wrap by 512: 0xA201 and 0xBE01 have
// offsets 0x201 and 0x1E01, both cell 1. Only the low nibble is stored, and reads set the high
// one, so 0xAB comes back as 0xFB.
TEST(MbcSram, Mbc2_StoresNibblesIn512CellsMirrored) {
  test_cart cart(mbc2, rom_8, ram_32k, 8);
  EXPECT_EQ(mbc_ram_size, 512u);
  mbc_write(0x0000, 0x0A);
  mbc_sram_write(0xA001, 0xAB);
  EXPECT_EQ(mbc_sram[1], 0x0B);
  EXPECT_EQ(mbc_sram_read(0xA001), 0xFB);
  EXPECT_EQ(mbc_sram_read(0xA201), 0xFB);
  EXPECT_EQ(mbc_sram_read(0xBE01), 0xFB);
  mbc_sram_write(0xA3FF, 0x07);  // cell 511
  EXPECT_EQ(mbc_sram[511], 0x07);
  EXPECT_EQ(mbc_sram[1023], 0x00);
}

TEST(MbcSram, Mbc3_ClockRegisterNeverReachesCartridgeRam) {
  test_cart cart(mbc3, rom_8, ram_32k, 8);
  mbc_write(0x0000, 0x0A);
  mbc_sram_write(0xA000, 0x11);
  // Taken after the RAM write, so that the clock register writes below must leave the count alone.
  const uint32_t before = mbc_sram_change_count;

  mbc_write(0x4000, 0x08);
  EXPECT_EQ(mbc_sram_read(0xA000), 0x00) << "clock registers start at 0";
  mbc_sram_write(0xA000, 0x2A);
  EXPECT_EQ(mbc_sram_read(0xA000), 0x00) << "reads show the registers as last latched";
  mbc_write(0x6000, 0x00);
  mbc_write(0x6000, 0x01);
  EXPECT_EQ(mbc_sram_read(0xA000), 0x2A);
  // Another register must read its own latched value, and switching back must not need a new
  // latch.
  mbc_write(0x4000, 0x0C);
  EXPECT_EQ(mbc_sram_read(0xA000), 0x00);
  mbc_write(0x4000, 0x08);
  EXPECT_EQ(mbc_sram_read(0xA000), 0x2A);

  mbc_write(0x4000, 0x00);
  EXPECT_EQ(mbc_sram_read(0xA000), 0x11);
  EXPECT_EQ(mbc_sram[0], 0x11);
  EXPECT_EQ(mbc_sram_change_count, before);
}

// The RAM is smaller than one 8 KiB bank, so bank 3 falls back to 0. Offsets are not mirrored
// every 2 KiB: 0xBFFF goes to 0x1FFF of the buffer.
TEST(MbcSram, TwoKilobyteRam_StaysInsideTheFirstBank) {
  test_cart cart(mbc5, rom_8, 0x01, 8);
  mbc_write(0x0000, 0x0A);
  mbc_write(0x4000, 0x03);
  EXPECT_EQ(mbc_get_params()->ram_bank, 0);
  mbc_sram_write(0xBFFF, 0x3C);
  EXPECT_EQ(mbc_sram[0x1FFF], 0x3C);
}

}  // namespace
