/*
 * Turns writes to the ROM area into bank choices and serves the cartridge's RAM window. The mapper
 * handlers record their choice in mbc_state, and the MBC3 also in mbc_window and
 * mbc_clock_selected, then call mbc_map_pages so that the memory map follows. Bank numbers are
 * wrapped to the cartridge's size before they are stored, and the pointer arithmetic relies on
 * that without checking again.
 */
#include "mbc/mapper.hpp"

#include "core/mem.hpp"

mbc_params mbc_state;
mbc_ram_window mbc_window = mbc_ram_window::banked;
uint8_t mbc_clock_selected = 0;

namespace {

constexpr uint32_t rom_bank_bytes = 0x4000;
constexpr uint32_t ram_bank_bytes = 0x2000;
constexpr uint32_t mbc2_ram_mask = 0x1FF;  // 512 cells, mirrored over the window
constexpr uint8_t ram_enable_value = 0x0A;
constexpr uint16_t mbc2_bank_select_bit = 0x0100;
constexpr uint8_t mbc3_first_clock_register = 0x08;
constexpr uint8_t mbc3_last_clock_register = 0x0C;

void write_ram_enable(uint8_t value) { mbc_state.ram_enabled = value == ram_enable_value; }

// The banks the block selects: all bank arithmetic of the ROM and RAM windows is here.
const uint8_t* switchable_rom_bank() { return mem_rom + mbc_state.rom_bank * rom_bank_bytes; }
uint8_t* selected_ram_bank() { return mbc_sram + mbc_state.ram_bank * ram_bank_bytes; }
uint32_t ram_window_offset(uint16_t address) { return (address - 0xA000) & (ram_bank_bytes - 1); }

}  // namespace

uint32_t mbc_rom_bank_count() { return mbc_rom_size / rom_bank_bytes; }
// Counts whole banks only: RAM of 0x800 or 512 bytes gives 0, and bank 0 is then the one selected.
uint32_t mbc_ram_bank_count() { return mbc_ram_size / ram_bank_bytes; }

// Bank 0x25 on a cartridge of 32 banks becomes 5. The zero test also keeps the remainder from
// dividing by zero.
uint16_t mbc_wrap_bank(uint32_t bank, uint32_t count) {
  return count == 0 ? 0 : static_cast<uint16_t>(bank % count);
}

void mbc_map_pages() {
  // The installed read handler decides what is mapped, so mbc_read has to be set before this runs;
  // with neither of these two handlers the ROM pages get no memory.
  const bool plain = mbc_read == mbc_read_plain;
  const bool banked = mbc_read == mbc_read_banked;
  mem_map_read(0x0000, rom_bank_bytes, plain || banked ? mem_rom : nullptr);
  mem_map_read(rom_bank_bytes, rom_bank_bytes,
               plain    ? mem_rom + rom_bank_bytes
               : banked ? switchable_rom_bank()
                        : nullptr);
  // Only banked RAM can be mapped directly. The other windows work out their bytes on each read,
  // through mbc_sram_read.
  mem_map_read(0xA000, ram_bank_bytes,
               mbc_window == mbc_ram_window::banked ? selected_ram_bank() : nullptr);
}

uint8_t mbc_read_plain(uint16_t address) { return mem_rom[address & 0x7FFF]; }

uint8_t mbc_read_banked(uint16_t address) {
  if (address < rom_bank_bytes) return mem_rom[address];
  return switchable_rom_bank()[address & (rom_bank_bytes - 1)];
}

void mbc_write_none(uint16_t, uint8_t) {}

void mbc_write_mbc1(uint16_t address, uint8_t value) {
  // The top three address bits pick the register: 0x0000, 0x2000, 0x4000 and 0x6000 each begin a
  // range of 8 KiB.
  switch (address >> 13) {
    case 0:
      write_ram_enable(value);
      break;
    case 1: {
      // Bank 0 cannot be chosen through the low bits, so 0x00, 0x20, 0x40 and 0x60 give 1.
      uint32_t low = value & 0x1F;
      if (low == 0) low = 1;
      // The upper bits set through 0x4000-0x5FFF survive: with 128 banks, bank 0x41 and a written
      // 2 give 0x42.
      mbc_state.rom_bank = mbc_wrap_bank((mbc_state.rom_bank & 0xE0) | low, mbc_rom_bank_count());
      break;
    }
    case 2:
      if (mbc_state.mode == 0) {
        // A written 2 with bank 5 selected gives 0x45, or 69; a ROM of 64 banks wraps that back to
        // 5.
        const uint32_t bank = (value & 3u) << 5 | (mbc_state.rom_bank & 0x1F);
        mbc_state.rom_bank = mbc_wrap_bank(bank, mbc_rom_bank_count());
      } else {
        mbc_state.ram_bank = mbc_wrap_bank(value & 3u, mbc_ram_bank_count());
      }
      break;
    default:
      // Changing the mode moves no bank by itself; it only decides where the next write to
      // 0x4000-0x5FFF goes.
      mbc_state.mode = value & 1;
      break;
  }
  mbc_map_pages();
}

void mbc_write_mbc2(uint16_t address, uint8_t value) {
  if (address >= 0x4000) return;
  // Address bit 8 tells the two registers apart: 0x2100 selects a bank, 0x0000 switches the RAM.
  if (address & mbc2_bank_select_bit) {
    uint32_t bank = value & 0x0F;
    if (bank == 0) bank = 1;
    mbc_state.rom_bank = mbc_wrap_bank(bank, mbc_rom_bank_count());
  } else if (address < 0x2000) {
    write_ram_enable(value);
  }
  mbc_map_pages();
}

void mbc_write_mbc3(uint16_t address, uint8_t value) {
  switch (address >> 13) {
    case 0:
      write_ram_enable(value);
      break;
    case 1: {
      uint32_t bank = value & 0x7F;
      if (value == 0) bank = 1;
      mbc_state.rom_bank = mbc_wrap_bank(bank, mbc_rom_bank_count());
      break;
    }
    case 2:
      // A written 0x0A shows register 2, the hours. The RAM bank keeps its number meanwhile, and
      // the window returns to RAM with the next value outside this range.
      if (value >= mbc3_first_clock_register && value <= mbc3_last_clock_register) {
        mbc_clock_selected = value - mbc3_first_clock_register;
        mbc_window = mbc_ram_window::clock_register;
      } else {
        mbc_state.ram_bank = mbc_wrap_bank(value & 3u, mbc_ram_bank_count());
        mbc_window = mbc_ram_window::banked;
      }
      break;
    default:
      mbc_clock_latch(value);
      break;
  }
  mbc_map_pages();
}

void mbc_write_mbc5(uint16_t address, uint8_t value) {
  if (address < 0x2000) {
    write_ram_enable(value);
  } else if (address < 0x3000) {
    // Unlike the other mappers, a written 0 really selects bank 0 here.
    mbc_state.rom_bank = mbc_wrap_bank(value, mbc_rom_bank_count());
  } else if (address < 0x4000) {
    // No ninth bank bit: the bank stays, brought into range.
    mbc_state.rom_bank = mbc_wrap_bank(mbc_state.rom_bank & 0xFF, mbc_rom_bank_count());
  } else if (address < 0x6000) {
    mbc_state.ram_bank = mbc_wrap_bank(value & 0x0Fu, mbc_ram_bank_count());
  }
  mbc_map_pages();
}

uint8_t mbc_sram_read(uint16_t address) {
  if (mbc_window == mbc_ram_window::banked) [[likely]]
    return selected_ram_bank()[ram_window_offset(address)];
  // The missing upper four bits read as ones, so a stored 5 reads as 0xF5; 0xA200 reaches the same
  // cell as 0xA000.
  if (mbc_window == mbc_ram_window::mbc2_nibbles)
    return mbc_sram[(address - 0xA000) & mbc2_ram_mask] | 0xF0;
  return mbc_clock_read();
}

void mbc_sram_write(uint16_t address, uint8_t value) {
  // This guards the clock registers too, as they are written through the same window.
  if (!mbc_state.ram_enabled) return;
  uint8_t* cell;
  if (mbc_window == mbc_ram_window::banked) [[likely]] {
    cell = &selected_ram_bank()[ram_window_offset(address)];
  } else if (mbc_window == mbc_ram_window::mbc2_nibbles) {
    cell = &mbc_sram[(address - 0xA000) & mbc2_ram_mask];
    // Cut before the comparison below, so writing 0xF5 over a stored 5 counts as no change.
    value &= 0x0F;
  } else {
    mbc_clock_write(value);
    return;
  }
  // Only a byte that really differs moves the counter; clock writes have returned by now and leave
  // it alone.
  if (*cell != value) {
    *cell = value;
    ++mbc_sram_change_count;
  }
}
