#pragma once
// Cartridge images built in memory, and the same written to a scratch folder and loaded.
#include <cstdint>
#include <string>
#include <vector>

#include "core/emu.hpp"
#include "support/files.hpp"

namespace test_support {

constexpr size_t rom_32k = 0x8000;

// A zero-filled image (NOP everywhere) with the cartridge type, ROM size and RAM size header
// bytes set.
inline std::vector<uint8_t> rom_image(uint8_t type, uint8_t rom_code, uint8_t ram_code,
                                      size_t size = rom_32k) {
  std::vector<uint8_t> rom(size, 0);
  rom[0x147] = type;
  rom[0x148] = rom_code;
  rom[0x149] = ram_code;
  return rom;
}

// Writes the image into a scratch folder as game.gb and loads it; the folder lives as long.
class loaded_rom {
 public:
  explicit loaded_rom(const std::vector<uint8_t>& rom) {
    rom_path_ = folder_.file("game.gb");
    write_file(rom_path_, rom);
    load_result_ = emu_load_cart(rom_path_.c_str());
  }
  loaded_rom(const loaded_rom&) = delete;
  loaded_rom& operator=(const loaded_rom&) = delete;

  // What emu_load_cart returned.
  int load_result() const { return load_result_; }
  bool loaded() const { return load_result_ != 0; }
  const scratch_folder& folder() const { return folder_; }
  std::string file(const std::string& name) const { return folder_.file(name); }
  void run_frames(int count) const {
    for (int i = 0; i < count; ++i) emu_do_frame(1);
  }

 private:
  scratch_folder folder_;
  std::string rom_path_;
  int load_result_ = 0;
};

}  // namespace test_support
