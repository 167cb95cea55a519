// The MBC3 real-time clock: counting with carries and halt, the 0-then-1 latch, emulated time
// while the game runs, host time between runs through the 48-byte block after the cartridge
// RAM in the battery file, and save states.
#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <vector>

#include "cart_fixture.hpp"
#include "core/emu.hpp"
#include "mbc/mbc.hpp"
#include "save/save.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "support/rom_image.hpp"

namespace {

constexpr uint8_t mbc3_timer_ram_battery = 0x10;
constexpr uint8_t mbc3_ram_battery = 0x13;  // no clock
constexpr uint8_t ram_8k = 0x02;
constexpr int32_t second = 4194304;  // clock cycles

enum reg : uint8_t { S = 0x08, M = 0x09, H = 0x0A, DL = 0x0B, DH = 0x0C };

void set_register(uint8_t r, uint8_t value) {
  mbc_write(0x4000, r);
  mbc_sram_write(0xA000, value);
}

void latch() {
  mbc_write(0x6000, 0x00);
  mbc_write(0x6000, 0x01);
}

// The five registers as a read after a latch gives them.
std::array<uint8_t, 5> latched_clock() {
  latch();
  std::array<uint8_t, 5> r{};
  for (uint8_t i = 0; i < 5; ++i) {
    mbc_write(0x4000, static_cast<uint8_t>(S + i));
    r[i] = mbc_sram_read(0xA000);
  }
  return r;
}

void set_clock(const std::array<uint8_t, 5>& r) {
  for (uint8_t i = 0; i < 5; ++i) set_register(static_cast<uint8_t>(S + i), r[i]);
}

struct count_case {
  const char* name;
  std::array<uint8_t, 5> start;  // S, M, H, DL, DH
  int32_t seconds;
  std::array<uint8_t, 5> after;
};

const count_case count_cases[] = {
    {"SecondsOnly", {10, 0, 0, 0, 0}, 5, {15, 0, 0, 0, 0}},
    {"MinuteCarry", {59, 4, 0, 0, 0}, 1, {0, 5, 0, 0, 0}},
    {"HourAndDayCarry", {59, 59, 23, 0x41, 0x00}, 1, {0, 0, 0, 0x42, 0x00}},
    {"DayBit8", {59, 59, 23, 0xFF, 0x00}, 1, {0, 0, 0, 0x00, 0x01}},
    {"DayCounterOverflowSetsCarry", {59, 59, 23, 0xFF, 0x01}, 2, {1, 0, 0, 0x00, 0x80}},
    {"HaltStopsIt", {30, 1, 2, 3, 0x40}, 100, {30, 1, 2, 3, 0x40}},
    {"SecondsWrittenPastRangeWrapWithoutCarry", {63, 7, 0, 0, 0}, 1, {0, 7, 0, 0, 0}},
    {"UnusedBitsReadZero", {0xFF, 0xC0, 0xE0, 0, 0x3E}, 0, {0x3F, 0x00, 0x00, 0, 0x00}},
};

class ClockCounts : public ::testing::TestWithParam<count_case> {};

TEST_P(ClockCounts, FromTheWrittenRegisters) {
  const count_case& c = GetParam();
  test_cart cart(mbc3_timer_ram_battery, 0x00, ram_8k, 2);
  ASSERT_TRUE(mbc_has_clock());
  mbc_write(0x0000, 0x0A);
  set_clock(c.start);
  for (int32_t s = 0; s < c.seconds; ++s) mbc_clock_advance(second);
  EXPECT_EQ(latched_clock(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Mbc3, ClockCounts, ::testing::ValuesIn(count_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Clock, ReadsHoldTheLatchedValuesUntilTheNextZeroThenOne) {
  test_cart cart(mbc3_timer_ram_battery, 0x00, ram_8k, 2);
  mbc_write(0x0000, 0x0A);
  set_clock({20, 0, 0, 0, 0});
  EXPECT_EQ(latched_clock()[0], 20);
  mbc_clock_advance(3 * second);
  mbc_write(0x4000, S);
  EXPECT_EQ(mbc_sram_read(0xA000), 20) << "no latch yet";
  mbc_write(0x6000, 0x01);  // 1 without a 0 before it
  EXPECT_EQ(mbc_sram_read(0xA000), 20);
  mbc_write(0x6000, 0x00);
  mbc_write(0x6000, 0x01);
  EXPECT_EQ(mbc_sram_read(0xA000), 23);
  // Part of a second carries over; writing the seconds starts the second afresh.
  mbc_clock_advance(second / 2);
  set_register(S, 40);
  mbc_clock_advance(second / 2 + 1);
  EXPECT_EQ(latched_clock()[0], 40);
  mbc_clock_advance(second / 2);
  EXPECT_EQ(latched_clock()[0], 41);
}

TEST(Clock, OnlyTheTimerCartridgesHaveOne) {
  for (uint8_t type : {uint8_t{0x0F}, uint8_t{0x10}}) {
    test_cart cart(type, 0x00, type == 0x10 ? ram_8k : 0x00, 2);
    EXPECT_TRUE(mbc_has_clock()) << int(type);
  }
  for (uint8_t type : {uint8_t{0x11}, uint8_t{0x12}, mbc3_ram_battery, uint8_t{0x01}}) {
    test_cart cart(type, 0x00, ram_8k, 2);
    EXPECT_FALSE(mbc_has_clock()) << int(type);
  }
}

// While the game runs the clock counts the emulated frames' clock cycles: 60 frames of 70224
// are just over a second, 59 just under.
// A cartridge whose program waits in a loop at 0x100.
std::vector<uint8_t> clock_rom(uint8_t type) {
  std::vector<uint8_t> rom = test_support::rom_image(type, 0x00, ram_8k);
  rom[0x100] = 0x18;  // jr -2
  rom[0x101] = 0xFE;
  return rom;
}

TEST(Clock, CountsEmulatedTime) {
  test_support::console quiet;
  test_support::loaded_rom cart(clock_rom(mbc3_timer_ram_battery));
  ASSERT_TRUE(cart.loaded());
  cart.run_frames(59);
  EXPECT_EQ(latched_clock()[0], 0);
  cart.run_frames(1);
  EXPECT_EQ(latched_clock()[0], 1);
}

void put_le(std::vector<uint8_t>* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A battery file: 8 KiB of RAM, then the clock block of the given registers written at time.
std::vector<uint8_t> battery_file(const std::array<uint8_t, 5>& clock,
                                  const std::array<uint8_t, 5>& latched, int64_t time,
                                  int time_bytes) {
  std::vector<uint8_t> file(8192, 0x5C);
  for (uint8_t r : clock) put_le(&file, r, 4);
  for (uint8_t r : latched) put_le(&file, r, 4);
  put_le(&file, static_cast<uint64_t>(time), time_bytes);
  return file;
}

class ClockBattery : public ::testing::Test {
 protected:
  // Loads the clock cartridge with the battery file beside it.
  bool load_with(const std::vector<uint8_t>& battery) {
    test_support::write_file(folder_.file("game.gb"), clock_rom(mbc3_timer_ram_battery));
    if (!battery.empty()) test_support::write_file(folder_.file("game.sav"), battery);
    test_support::console quiet;
    return emu_load_cart(folder_.file("game.gb").c_str());
  }
  void TearDown() override { emu_unload(); }
  test_support::scratch_folder folder_;
};

// The clock runs on by the host time since the file was written: 1 h 1 min 1 s (give or take
// the second the test may take).
TEST_F(ClockBattery, CatchesUpWithTheHostClockBetweenRuns) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  for (int time_bytes : {8, 4}) {
    SCOPED_TRACE(time_bytes);
    ASSERT_TRUE(load_with(battery_file({0, 0, 0, 0, 0}, {9, 9, 9, 0, 0}, now - 3661, time_bytes)));
    EXPECT_EQ(mbc_sram[0], 0x5C);
    EXPECT_EQ(mbc_sram[8191], 0x5C);
    mbc_write(0x4000, S);
    EXPECT_EQ(mbc_sram_read(0xA000), 9) << "the latched registers come from the file";
    const std::array<uint8_t, 5> r = latched_clock();
    EXPECT_EQ(r[2], 1);
    EXPECT_EQ(r[1], 1);
    EXPECT_GE(r[0], 1);
    EXPECT_LE(r[0], 3);
  }
}

TEST_F(ClockBattery, DaysPastTheCounterSetTheCarry) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  ASSERT_TRUE(load_with(battery_file({0, 0, 0, 0xF0, 0x01}, {}, now - 86400 * 20, 8)));
  const std::array<uint8_t, 5> r = latched_clock();
  EXPECT_EQ(r[3], (0x1F0 + 20) % 512);
  EXPECT_EQ(r[4], 0x80);
  // Halted, it keeps its time.
  ASSERT_TRUE(load_with(battery_file({5, 0, 0, 0, 0x40}, {}, now - 1000, 8)));
  EXPECT_EQ(latched_clock()[0], 5);
}

TEST_F(ClockBattery, AFileWithoutTheBlockLoadsItsRamAndTheClockStartsAtZero) {
  ASSERT_TRUE(load_with(std::vector<uint8_t>(8192, 0x77)));
  EXPECT_EQ(mbc_sram[100], 0x77);
  EXPECT_EQ(latched_clock(), (std::array<uint8_t, 5>{0, 0, 0, 0, 0}));
}

// The file written holds the RAM, the registers and latched registers as 32-bit words, and the
// time of the write; a cartridge without a clock writes its RAM alone.
TEST_F(ClockBattery, TheBatteryFileEndsWithTheClockBlock) {
  ASSERT_TRUE(load_with({}));
  mbc_write(0x0000, 0x0A);
  set_clock({12, 34, 5, 0x06, 0x01});
  latch();
  set_register(S, 13);
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  save_sram();
  const std::vector<uint8_t> file = test_support::read_file(folder_.file("game.sav"));
  ASSERT_EQ(file.size(), 8192u + 48);
  auto word = [&](size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t{file[at + i]} << (8 * i);
    return v;
  };
  const std::array<uint64_t, 10> registers = {13, 34, 5, 6, 1, 12, 34, 5, 6, 1};
  for (size_t i = 0; i < registers.size(); ++i)
    EXPECT_EQ(word(8192 + 4 * i, 4), registers[i]) << "word " << i;
  EXPECT_GE(static_cast<int64_t>(word(8232, 8)), before);
  EXPECT_LE(static_cast<int64_t>(word(8232, 8)), before + 5);
  emu_unload();

  test_support::write_file(folder_.file("plain.gb"), clock_rom(mbc3_ram_battery));
  test_support::console quiet;
  ASSERT_TRUE(emu_load_cart(folder_.file("plain.gb").c_str()));
  save_sram();
  EXPECT_EQ(test_support::read_file(folder_.file("plain.sav")).size(), 8192u);
}

// A save state holds the clock, its latch and the part of the second run, so a load resumes
// it exactly and host time plays no part.
TEST_F(ClockBattery, SaveStatesCarryTheClock) {
  ASSERT_TRUE(load_with({}));
  mbc_write(0x0000, 0x0A);
  set_clock({50, 59, 23, 0xFF, 0x01});
  emu_do_frame(1);
  mbc_write(0x6000, 0x00);  // half a latch
  std::vector<uint8_t> state(save_state_size());
  ASSERT_EQ(save_state_to_buffer(state.data(), static_cast<uint32_t>(state.size())),
            state.size());
  for (int f = 0; f < 700; ++f) emu_do_frame(1);
  const std::array<uint8_t, 5> straight = latched_clock();
  EXPECT_EQ(straight[4], 0x80) << "the day counter overflowed";

  set_clock({0, 0, 0, 0, 0});
  ASSERT_EQ(load_state_from_buffer(state.data(), static_cast<uint32_t>(state.size())), 1);
  mbc_write(0x6000, 0x01);  // completes the saved latch
  mbc_write(0x4000, S);
  EXPECT_EQ(mbc_sram_read(0xA000), 50);
  for (int f = 0; f < 700; ++f) emu_do_frame(1);
  EXPECT_EQ(latched_clock(), straight);
}

}  // namespace
