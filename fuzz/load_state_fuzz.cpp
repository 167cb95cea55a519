// Feeds arbitrary bytes to the save-state loader of a loaded MBC1+RAM cartridge. Half of the
// inputs are taken as they are; the other half patch and cut a valid state, which reaches the
// checks behind the magic. After each load the cartridge banks are read and written, so a bank
// number that escaped the clamp shows up as an out-of-bounds access.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/emu.hpp"
#include "core/mem.hpp"
#include "save/save.hpp"

namespace {

std::vector<uint8_t> baseline;

void load_cartridge() {
  char folder[] = "/tmp/marvelo_state_fuzz_XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  const std::string rom_path = std::string(folder) + "/fuzz.gb";
  std::vector<uint8_t> rom(32768, 0);
  rom[0x100] = 0x00;  // nop; jp 0x150
  rom[0x101] = 0xC3;
  rom[0x102] = 0x50;
  rom[0x103] = 0x01;
  rom[0x150] = 0x18;  // jr -2: spin
  rom[0x151] = 0xFE;
  rom[0x147] = 0x03;  // MBC1+RAM+battery
  rom[0x149] = 0x03;  // 32 KiB of RAM, four banks
  FILE* file = std::fopen(rom_path.c_str(), "wb");
  if (!file || std::fwrite(rom.data(), 1, rom.size(), file) != rom.size()) std::abort();
  std::fclose(file);
  if (!emu_load_cart(rom_path.c_str())) std::abort();
  std::remove(rom_path.c_str());
  rmdir(folder);
  emu_do_frame(1);
  baseline.resize(save_state_size());
  if (save_state_to_buffer(baseline.data(), static_cast<uint32_t>(baseline.size())) == 0)
    std::abort();
}

// Input: byte 0 mode, bytes 1-3 the length to keep, then (offset low, offset high, value) edits.
std::vector<uint8_t> patched_state(const uint8_t* data, size_t size) {
  std::vector<uint8_t> state = baseline;
  if (size >= 4) {
    const uint32_t keep = data[1] | data[2] << 8 | data[3] << 16;
    if (keep < state.size()) state.resize(keep);
  }
  for (size_t i = 4; i + 2 < size && !state.empty(); i += 3)
    state[(data[i] | data[i + 1] << 8) % state.size()] = data[i + 2];
  return state;
}

void touch_cartridge_banks() {
  volatile uint8_t sink = 0;
  for (uint16_t address = 0x4000; address < 0x8000; address += 0x0FFF)
    sink = sink + mem_readb(address);
  mem_writeb(0x0000, 0x0A);
  for (uint32_t address = 0xA000; address < 0xC000; address += 0x07FF) {
    mem_writeb(static_cast<uint16_t>(address), 0x5A);
    sink = sink + mem_readb(static_cast<uint16_t>(address));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (baseline.empty()) load_cartridge();
  if (!load_state_from_buffer(baseline.data(), static_cast<uint32_t>(baseline.size())))
    std::abort();
  if (size > 0 && (data[0] & 1)) {
    const std::vector<uint8_t> state = patched_state(data, size);
    load_state_from_buffer(state.data(), static_cast<uint32_t>(state.size()));
  } else {
    load_state_from_buffer(data, static_cast<uint32_t>(size));
  }
  touch_cartridge_banks();
  return 0;
}
