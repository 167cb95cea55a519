/*
 * Runs the headless emulator as separate processes and judges them by what they leave behind:
 * battery files, state files, frame pictures and serial text. The battery tests end a run either
 * by a hard kill, which leaves only what autosave had written, or by an orderly exit, which saves
 * as well. The state tests let runs load a state at chosen frames and compare what follows. A run
 * that produces a file must have exited, or been killed, before the file is read or another run
 * starts from it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "save_fixture.hpp"
#include "support/headless.hpp"
#include "support/shared.hpp"

namespace {

using save_test::exists;
using save_test::read_file;
using save_test::scratch_folder;
using save_test::write_file;
using test_support::headless_run;

const std::string battery_rom = MARVELO_BINARY_DIR "/roms/sram_writer_battery.gb";
const std::string game_2048 = MARVELO_SHARED_DIR "/games/2048-wyattferguson/2048.gb";

// Byte i of the first 256 is i ^ 0x5A, so byte 0 is 0x5A and byte 255 is 0xA5. The 0xC3 in the
// very last byte shows that the file covers all 8 KiB and not just the part before the zeros.
std::vector<uint8_t> expected_battery_ram() {
  std::vector<uint8_t> ram(8192, 0);
  for (int i = 0; i < 256; ++i) ram[i] = static_cast<uint8_t>(i ^ 0x5A);
  ram[8191] = 0xC3;
  return ram;
}

// The hard kill leaves no chance to save on exit, so the file can only come from the autosave, for
// which 120 frames are enough.
TEST(BatteryEndToEnd, RunKilledLongAfterTheLastRamWriteLeavesThatRamInTheFile) {
  scratch_folder folder;
  write_file(folder.file("game.gb"), read_file(battery_rom));
  ASSERT_FALSE(read_file(folder.file("game.gb")).empty());
  headless_run run({folder.file("game.gb"), "--frames", "120", "--hold", "--hash"});
  ASSERT_TRUE(run.wait_for("video_hash="));
  run.kill_hard();
  EXPECT_EQ(read_file(folder.file("game.sav")), expected_battery_ram());
  EXPECT_FALSE(save_test::holds_temporary_file(folder.path()));
}

// 40 frames cannot contain the 60 unchanged ones the autosave waits for, and the kill prevents the
// save at exit.
TEST(BatteryEndToEnd, RunKilledWithin60FramesOfTheWriteHasNoFileYet) {
  scratch_folder folder;
  write_file(folder.file("game.gb"), read_file(battery_rom));
  headless_run run({folder.file("game.gb"), "--frames", "40", "--hold", "--hash"});
  ASSERT_TRUE(run.wait_for("video_hash="));
  run.kill_hard();
  EXPECT_FALSE(exists(folder.file("game.sav")));
}

TEST(BatteryEndToEnd, OrderlyEndWritesTheBatteryFileAndTheNextRunLoadsIt) {
  scratch_folder folder;
  write_file(folder.file("game.gb"), read_file(battery_rom));
  // 5 frames are too few for an autosave, so this file has to come from the orderly end.
  headless_run first({folder.file("game.gb"), "--frames", "5"});
  ASSERT_EQ(first.wait_exit(), 0);
  ASSERT_EQ(read_file(folder.file("game.sav")), expected_battery_ram());
  // A second run starts from that file; the game rewrites the same bytes, so nothing changes.
  headless_run second({folder.file("game.gb"), "--frames", "5"});
  ASSERT_EQ(second.wait_exit(), 0);
  EXPECT_EQ(read_file(folder.file("game.sav")), expected_battery_ram());
}

// Prefix "b" and frame 201 give b-000201.png in the folder.
std::string frame_picture(const scratch_folder& folder, const std::string& prefix, long frame) {
  char name[32];
  std::snprintf(name, sizeof name, "-%06ld.png", frame);
  return folder.file(prefix + name);
}

TEST(StateEndToEnd, TwoRunsLoadingOneStateWithTheSameInputShowTheSameFrames) {
  MARVELO_NEED_SHARED(game_2048);
  scratch_folder folder;
  write_file(folder.file("game.gb"), read_file(game_2048));
  headless_run saver({folder.file("game.gb"), "--frames", "160", "--input",
                      "60:start,65:-start,100:a,105:-a,120:right,125:-right", "--save-state-at",
                      "150"});
  ASSERT_EQ(saver.wait_exit(), 0);
  ASSERT_GT(read_file(folder.file("game.st0")).size(), 16858u);

  // Different histories before the load, the same input after it.
  const std::string after = "8:left,13:-left,30:down,35:-down,45:up,50:-up";
  // Moves each frame number in the input by the load frame and keeps the rest: with 200, "8:left"
  // becomes "208:left" and "13:-left" becomes "213:-left". std::stol stops at the colon, and the
  // last item, which has no comma after it, ends the loop.
  auto shifted = [&](long load_frame) {
    std::string spec;
    size_t start = 0;
    while (start < after.size()) {
      const size_t comma = after.find(',', start);
      const std::string item = after.substr(start, comma - start);
      const size_t colon = item.find(':');
      spec += (spec.empty() ? "" : ",") + std::to_string(load_frame + std::stol(item)) +
              item.substr(colon);
      start = comma == std::string::npos ? after.size() : comma + 1;
    }
    return spec;
  };
  // Both runs go on for 60 frames after their load, 200 to 260 here and 180 to 240 in the other.
  // They may run side by side because their pictures have different prefixes.
  headless_run b({folder.file("game.gb"), "--frames", "260", "--input",
                  "20:right,25:-right,70:start,75:-start", "--load-state-at", "200", "--input",
                  shifted(200), "--png-every", "1", folder.file("b")});
  headless_run c({folder.file("game.gb"), "--frames", "240", "--input", "40:up,44:-up",
                  "--load-state-at", "180", "--input", shifted(180), "--png-every", "1",
                  folder.file("c")});
  ASSERT_EQ(b.wait_exit(), 0);
  ASSERT_EQ(c.wait_exit(), 0);

  int frames_unlike_the_first = 0;
  const std::vector<uint8_t> first = read_file(frame_picture(folder, "b", 201));
  for (long k = 1; k <= 60; ++k) {
    const std::vector<uint8_t> from_b = read_file(frame_picture(folder, "b", 200 + k));
    // Two empty reads would compare equal, so a missing picture has to fail here.
    ASSERT_FALSE(from_b.empty()) << k;
    EXPECT_EQ(from_b, read_file(frame_picture(folder, "c", 180 + k))) << "frame " << k;
    // Counts the pictures that differ from the first one after the load. If the screen stood
    // still, the comparison above would hold whatever the input did.
    frames_unlike_the_first += from_b != first;
  }
  EXPECT_GT(frames_unlike_the_first, 0) << "the input after the load changed nothing on screen";
}

}  // namespace

namespace {

// A load restores the link port's registers without sending anything: a cartridge that sends
// "AB" once prints the same bytes on --serial whether states are loaded or not.
TEST(StateEndToEnd, LoadsSendNoSerialByteAgain) {
  std::vector<uint8_t> rom = test_support::rom_image(0x00, 0x00, 0x00);
  const std::vector<uint8_t> program = {
      0x3E, 'A', 0xE0, 0x01, 0x3E, 0x81, 0xE0, 0x02,  // SB = 'A'; SC = 0x81
      0x3E, 'B', 0xE0, 0x01, 0x3E, 0x81, 0xE0, 0x02,  // SB = 'B'; SC = 0x81
      0x18, 0xFE};                                    // jr -2
  // 0x100 is where a cartridge starts executing. The closing jr jumps to itself, so the program
  // sends its two bytes once and then idles.
  std::copy(program.begin(), program.end(), rom.begin() + 0x100);
  scratch_folder folder;
  write_file(folder.file("game.gb"), rom);
  headless_run plain({folder.file("game.gb"), "--frames", "40", "--serial"});
  // The state is taken at frame 10, long after both bytes went out, and loaded twice; a load that
  // started a transfer would add a byte to the output.
  headless_run loading({folder.file("game.gb"), "--frames", "40", "--serial", "--save-state-at",
                        "10", "--load-state-at", "20", "--load-state-at", "30"});
  ASSERT_EQ(plain.wait_exit(), 0);
  ASSERT_EQ(loading.wait_exit(), 0);
  // The cartridge sends no newline, so its bytes are what follows the last one. Without any
  // newline, npos + 1 wraps to 0 and the whole output is taken.
  const auto serial_part = [](const std::string& out) { return out.substr(out.rfind('\n') + 1); };
  EXPECT_EQ(serial_part(plain.output()), "AB");
  EXPECT_EQ(serial_part(loading.output()), serial_part(plain.output()));
}

}  // namespace
