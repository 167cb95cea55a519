#include <algorithm>
#include <array>
#include <cstring>

#include "core/mem.hpp"
#include "dbg/dbg.hpp"
#include "mbc/mapper.hpp"

namespace {

// Reads before any cartridge is loaded, and after one is unloaded.
uint8_t read_no_cartridge(uint16_t) { return 0xFF; }

}  // namespace

uint8_t (*mbc_read)(uint16_t address) = read_no_cartridge;
void (*mbc_write)(uint16_t address, uint8_t value) = mbc_write_none;
uint32_t mbc_rom_size = 0;
uint32_t mbc_ram_size = 0;
uint8_t mbc_sram[mbc_sram_capacity];
uint32_t mbc_sram_change_count = 0;

namespace {

constexpr uint16_t header_cartridge_type = 0x147;
constexpr uint16_t header_rom_size = 0x148;
constexpr uint16_t header_ram_size = 0x149;
constexpr uint32_t mbc2_ram_bytes = 512;

enum class mapper : uint8_t { none, mbc1, mbc2, mbc3, mbc5, unknown };

// Cartridge types by header byte 0x147; the unlisted ones are run as MBC3.
constexpr std::array<mapper, 256> mapper_by_type = [] {
  std::array<mapper, 256> table{};
  table.fill(mapper::unknown);
  table[0x00] = mapper::none;  // ROM ONLY
  table[0x01] = mapper::mbc1;  // MBC1
  table[0x02] = mapper::mbc1;  // MBC1+RAM
  table[0x03] = mapper::mbc1;  // MBC1+RAM+BATTERY
  table[0x05] = mapper::mbc2;  // MBC2
  table[0x06] = mapper::mbc2;  // MBC2+BATTERY
  table[0x08] = mapper::none;  // ROM+RAM
  table[0x09] = mapper::none;  // ROM+RAM+BATTERY
  table[0x0F] = mapper::mbc3;  // MBC3+TIMER+BATTERY
  table[0x10] = mapper::mbc3;  // MBC3+TIMER+RAM+BATTERY
  table[0x11] = mapper::mbc3;  // MBC3
  table[0x12] = mapper::mbc3;  // MBC3+RAM
  table[0x13] = mapper::mbc3;  // MBC3+RAM+BATTERY
  table[0x19] = mapper::mbc5;  // MBC5
  table[0x1A] = mapper::mbc5;  // MBC5+RAM
  table[0x1B] = mapper::mbc5;  // MBC5+RAM+BATTERY
  table[0x1C] = mapper::mbc5;  // MBC5+RUMBLE
  table[0x1D] = mapper::mbc5;  // MBC5+RUMBLE+RAM
  table[0x1E] = mapper::mbc5;  // MBC5+RUMBLE+RAM+BATTERY
  return table;
}();

struct mapper_handlers {
  uint8_t (*read)(uint16_t);
  void (*write)(uint16_t, uint8_t);
  const char* message;
};

constexpr std::array<mapper_handlers, 6> handlers_by_mapper{{
    {mbc_read_plain, mbc_write_none, "No mapper"},
    {mbc_read_banked, mbc_write_mbc1, "MBC1 mapper"},
    {mbc_read_banked, mbc_write_mbc2, "MBC2 mapper"},
    {mbc_read_banked, mbc_write_mbc3, "MBC3 mapper"},
    {mbc_read_banked, mbc_write_mbc5, "MBC5 mapper"},
    {mbc_read_banked, mbc_write_mbc3, nullptr},
}};

// ROM size by header byte 0x148; 0 marks an invalid code.
uint32_t rom_size_for_code(uint8_t code) {
  if (code <= 0x07) return 0x8000u << code;
  switch (code) {
    case 0x52:
      return 0x120000;
    case 0x53:
      return 0x140000;
    case 0x54:
      return 0x180000;
    default:
      return 0;
  }
}

constexpr std::array<uint32_t, 4> ram_size_by_code{0, 0x800, 0x2000, 0x8000};

}  // namespace

void mbc_init(uint32_t image_size) {
  const uint8_t type = mem_rom[header_cartridge_type];
  const uint8_t rom_code = mem_rom[header_rom_size];
  const uint8_t ram_code = mem_rom[header_ram_size];

  const uint32_t header_rom_bytes = rom_size_for_code(rom_code);
  if (header_rom_bytes == 0) dbg_warning("Invalid ROM size byte");
  if (header_rom_bytes != image_size)
    dbg_error("Invalid ROM size. Please check that it is not corrupt.");
  mbc_rom_size = std::min(header_rom_bytes, image_size);

  mbc_ram_size = 0;
  if (ram_code < ram_size_by_code.size()) {
    mbc_ram_size = ram_size_by_code[ram_code];
  } else {
    dbg_warning("Invalid RAM size byte");
  }

  const mapper kind = mapper_by_type[type];
  // The MBC2 carries its own RAM whatever the header's RAM byte says.
  if (kind == mapper::mbc2) mbc_ram_size = mbc2_ram_bytes;
  // The whole buffer, so nothing of an earlier cartridge shows through the window.
  std::memset(mbc_sram, 0, sizeof mbc_sram);

  mbc_state = mbc_params{1, 0, 0, 0};
  mbc_window = kind == mapper::mbc2 ? mbc_ram_window::mbc2_nibbles : mbc_ram_window::banked;
  mbc_reset_clock(type == 0x0F || type == 0x10);  // MBC3+TIMER(+RAM)+BATTERY

  if (kind == mapper::none) mbc_state.ram_enabled = 1;
  const mapper_handlers& chosen = handlers_by_mapper[static_cast<size_t>(kind)];
  mbc_install(chosen.read, chosen.write);
  if (chosen.message) {
    dbg_info("%s", chosen.message);
  } else {
    dbg_warning("Unknown cartridge type %02x. Will be emulated as MBC3", type);
  }
}

void mbc_unload() {
  mbc_rom_size = 0;
  mbc_ram_size = 0;
  mbc_state = mbc_params{0, 0, 0, 0};
  mbc_window = mbc_ram_window::banked;
  mbc_install(read_no_cartridge, mbc_write_none);
}

void mbc_install(uint8_t (*read)(uint16_t address),
                 void (*write)(uint16_t address, uint8_t value)) {
  mbc_read = read;
  mbc_write = write;
  mbc_map_pages();
}

uint32_t mbc_get_sram_data(void* destination, uint32_t capacity) {
  const uint32_t count = std::min(mbc_ram_size, capacity);
  if (count) std::memcpy(destination, mbc_sram, count);
  return count;
}

void mbc_set_sram_data(const void* source, uint32_t length) {
  const uint32_t count = std::min(mbc_ram_size, length);
  if (count) std::memcpy(mbc_sram, source, count);
}

const mbc_params* mbc_get_params() { return &mbc_state; }

bool mbc_banks_exist(const mbc_params& params) {
  // Banks 0 and 1 always count: the power-on block selects bank 1 even when a bad header byte
  // leaves the cartridge no ROM size.
  return params.rom_bank < std::max(mbc_rom_bank_count(), 2u) &&
         params.ram_bank < std::max(mbc_ram_bank_count(), 1u);
}

void mbc_set_params(const mbc_params& params) {
  mbc_state.rom_bank = mbc_wrap_bank(params.rom_bank, mbc_rom_bank_count());
  mbc_state.ram_bank = mbc_wrap_bank(params.ram_bank, mbc_ram_bank_count());
  mbc_state.mode = params.mode != 0;
  mbc_state.ram_enabled = params.ram_enabled != 0;
  // The stored block names a RAM bank, so the window shows RAM again.
  if (mbc_window == mbc_ram_window::clock_register) mbc_window = mbc_ram_window::banked;
  mbc_map_pages();
}
