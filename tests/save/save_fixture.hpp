#pragma once
#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/emu.hpp"
#include "core/mem.hpp"
#include "cpu/cpu.hpp"
#include "mbc/mbc.hpp"
#include "support/files.hpp"
#include "support/rom_image.hpp"

namespace save_test {

using test_support::exists;
using test_support::read_file;
using test_support::scratch_folder;
using test_support::write_file;
using loaded_cart = test_support::loaded_rom;

inline ino_t inode_of(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_ino;
}

inline std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
        names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}
// True when a temporary file of a save (its name holds ".tmp") is left in the folder.
inline bool holds_temporary_file(const std::string& folder) {
  for (const std::string& name : folder_entries(folder))
    if (name.find(".tmp") != std::string::npos) return true;
  return false;
}

// A 32 KiB cartridge with the given type and RAM size bytes. Its program enables cartridge RAM,
// starts the timer and then, in a loop, changes registers, work RAM, video RAM, the sprite table,
// high RAM, TMA, cartridge RAM and the MBC1 mode on every pass.
inline std::vector<uint8_t> churn_rom(uint8_t type, uint8_t ram_code) {
  std::vector<uint8_t> rom = test_support::rom_image(type, 0x00, ram_code);  // 32 KiB
  const std::vector<uint8_t> entry = {0x00, 0xC3, 0x50, 0x01};               // nop; jp 0x150
  std::copy(entry.begin(), entry.end(), rom.begin() + 0x100);
  const std::vector<uint8_t> program = {
      0x3E, 0x0A, 0xEA, 0x00, 0x00,  // ld a,0x0A; ld (0x0000),a: RAM enable
      0x3E, 0x05, 0xE0, 0x07,        // ld a,0x05; ldh (TAC),a: timer on
      0x21, 0x00, 0xC0,              // ld hl,0xC000
      // loop (0x15C):
      0x04,              // inc b
      0x78,              // ld a,b
      0x22,              // ld (hl+),a
      0xCB, 0xA4,        // res 4,h: stay in 0xC000-0xCFFF
      0xEA, 0x23, 0x81,  // ld (0x8123),a
      0xEA, 0x10, 0xFE,  // ld (0xFE10),a
      0xE0, 0x90,        // ldh (0x90),a
      0xEA, 0x10, 0xA0,  // ld (0xA010),a
      0xE0, 0x06,        // ldh (TMA),a
      0xE6, 0x01,        // and 1
      0xEA, 0x00, 0x60,  // ld (0x6000),a: MBC1 mode
      0x18, 0xE7,        // jr loop
  };
  std::copy(program.begin(), program.end(), rom.begin() + 0x150);
  return rom;
}

// The whole machine state a save state covers, plus the parts of the buffers around it.
struct machine_snapshot {
  std::array<uint8_t, cpu_state_size> cpu{};
  std::array<uint8_t, mem_wram_size> wram{};
  std::array<uint8_t, mem_vram_size> vram{};
  std::array<uint8_t, mem_io_size> io{};
  std::array<uint8_t, mem_oam_size> oam{};
  std::array<uint8_t, mbc_sram_capacity> sram{};
  mbc_params params{};

  static machine_snapshot take() {
    machine_snapshot s;
    cpu_get_state(s.cpu.data());
    std::copy(mem_wram, mem_wram + mem_wram_size, s.wram.begin());
    std::copy(mem_vram, mem_vram + mem_vram_size, s.vram.begin());
    std::copy(mem_io, mem_io + mem_io_size, s.io.begin());
    std::copy(mem_oam, mem_oam + mem_oam_size, s.oam.begin());
    std::copy(mbc_sram, mbc_sram + mbc_sram_capacity, s.sram.begin());
    s.params = *mbc_get_params();
    return s;
  }
  bool operator==(const machine_snapshot& o) const {
    return cpu == o.cpu && wram == o.wram && vram == o.vram && io == o.io && oam == o.oam &&
           sram == o.sram && params.rom_bank == o.params.rom_bank && params.mode == o.params.mode &&
           params.ram_bank == o.params.ram_bank && params.ram_enabled == o.params.ram_enabled;
  }
};

}  // namespace save_test
