#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/mem.hpp"
#include "mbc/mbc.hpp"
#include "support/console.hpp"
#include "support/rom_image.hpp"

// A cartridge built in memory: `banks` 16 KiB banks, each holding its own number at offset
// 0x3000, with the three header bytes set. Construction runs mbc_init with the console captured.
class test_cart {
 public:
  static constexpr uint16_t bank_marker = 0x3000;

  test_cart(uint8_t type, uint8_t rom_code, uint8_t ram_code, uint32_t banks)
      : rom_(test_support::rom_image(type, rom_code, ram_code, banks * 0x4000u)) {
    for (uint32_t b = 0; b < banks; ++b) rom_[b * 0x4000u + bank_marker] = static_cast<uint8_t>(b);
    test_support::console io("abcdefgh");
    mem_rom = rom_.data();
    mbc_init(static_cast<uint32_t>(rom_.size()));
    input_consumed_ = io.input_consumed();
    messages_ = io.output();
  }
  ~test_cart() {
    mbc_unload();
    mem_rom = nullptr;
  }
  test_cart(const test_cart&) = delete;
  test_cart& operator=(const test_cart&) = delete;

  const std::string& messages() const { return messages_; }
  long input_consumed() const { return input_consumed_; }
  // The bank number that 0x4000-0x7FFF shows.
  static int mapped_bank() { return mbc_read(0x4000 + bank_marker); }

 private:
  std::vector<uint8_t> rom_;
  std::string messages_;
  long input_consumed_ = 0;
};
