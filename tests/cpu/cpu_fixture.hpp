#pragma once
// A blank 32 KiB cartridge (ROM only) loaded once; each test resets the CPU and memory and runs
// a few instruction bytes placed in work RAM.
#include <gtest/gtest.h>

#include <initializer_list>

#include "core/emu.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "cpu/cpu.hpp"
#include "dbg/dbg.hpp"
#include "support/console.hpp"
#include "support/rom_image.hpp"

namespace cpu_test {

constexpr uint16_t code_address = 0xC000;
constexpr uint16_t data_address = 0xC100;  // HL points here
constexpr uint16_t stack_top = 0xD000;

using test_support::console;

inline uint8_t& reg(cpu_register r) { return cpu_registers[r]; }
inline uint16_t pair(cpu_register low) {
  return uint16_t(cpu_registers[low] | cpu_registers[low + 1] << 8);
}
inline void set_pair(cpu_register low, uint16_t value) {
  cpu_registers[low] = uint8_t(value);
  cpu_registers[low + 1] = uint8_t(value >> 8);
}

class CpuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // ROM only, 32 KiB, no RAM; NOP everywhere, so every vector starts with NOP.
    console quiet;
    const test_support::loaded_rom cart(test_support::rom_image(0x00, 0x00, 0x00));
    ASSERT_FALSE(cart.folder().path().empty());
    ASSERT_EQ(cart.load_result(), 1);
  }

  void SetUp() override {
    mem_init();
    cpu_init();
    mem_io[io_if] = 0;
    mem_io[io_ie] = 0;
    cpu_pc = code_address;
    cpu_sp = stack_top;
    set_pair(cpu_reg_l, data_address);
  }

  // Places bytes at an address in writable memory and points PC at it.
  static void load(std::initializer_list<uint8_t> code, uint16_t at = code_address) {
    uint16_t address = at;
    for (uint8_t byte : code) mem_writeb(address++, byte);
    cpu_pc = at;
  }

  // Runs steps until PC reaches the end address; returns the sum of their cycles.
  static int32_t run_until(uint16_t end, int max_steps = 16) {
    int32_t cycles = 0;
    for (int i = 0; i < max_steps && cpu_pc != end; ++i) cycles += cpu_exec_instruction();
    return cycles;
  }
};

}  // namespace cpu_test
