#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/io.hpp"
#include "core/mem.hpp"
#include "core/timer.hpp"
#include "cpu/cpu.hpp"
#include "lcd/lcd.hpp"
#include "mbc/mbc.hpp"
#include "sound/sound.hpp"

// Joypad lines in io_key_press order.
namespace joypad_line {
enum : int { right, left, up, down, a, b, select, start };
}

// The units in their power-on state, with the cartridge replaced by a recording fake: ROM reads
// give the address's low byte xor 0xA5, control writes are logged.
class machine_test : public ::testing::Test {
 public:
  struct control_write {
    uint16_t address;
    uint8_t value;
    bool operator==(const control_write&) const = default;
  };
  static inline std::vector<control_write> control_writes;

  static uint8_t fake_rom_byte(uint16_t address) { return static_cast<uint8_t>(address ^ 0xA5); }

 protected:
  void SetUp() override {
    saved_read_ = mbc_read;
    saved_write_ = mbc_write;
    mbc_install(fake_rom_byte, [](uint16_t address, uint8_t value) {
      control_writes.push_back({address, value});
    });
    control_writes.clear();
    cpu_init();
    lcd_init();
    sound_init();
    timer_reset();
    mem_init();
  }
  void TearDown() override { mbc_install(saved_read_, saved_write_); }

 private:
  uint8_t (*saved_read_)(uint16_t) = nullptr;
  void (*saved_write_)(uint16_t, uint8_t) = nullptr;
};
