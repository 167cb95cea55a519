/*
 * Checks how cartridge RAM, the global mbc_sram, travels to and from the .sav file next to the
 * ROM. A battery file reaches RAM only if it is in the folder before the cartridge loads; after
 * the load the tests change RAM directly or through mem_writeb. save_sram writes on demand, while
 * each save_sram_autosave call counts as one frame, so no frame is really emulated. Where equal
 * bytes could hide a rewrite, inodes are compared: a file replaced by a rename gets another inode.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>

#include "core/mem.hpp"
#include "mbc/mbc.hpp"
#include "save/save.hpp"
#include "save_fixture.hpp"

namespace {

using save_test::churn_rom;
using save_test::exists;
using save_test::inode_of;
using save_test::loaded_cart;
using save_test::read_file;
using save_test::write_file;

// The i >> 8 term keeps 256-byte blocks apart, since i * 7 alone repeats every 256 bytes: with
// seed 1, byte 0 is 1 and byte 256 is 1792 + 1 + 1 = 1794, which is 2 as a byte.
std::vector<uint8_t> pattern(size_t length, uint8_t seed) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
  return bytes;
}

constexpr uint8_t mbc1_ram_battery = 0x03;
constexpr uint8_t ram_8k = 0x02;

// A cartridge with 8 KiB of RAM and its battery file written before it loads.
class BatteryFile : public ::testing::TestWithParam<size_t> {};

TEST_P(BatteryFile, FillsRamFromItsStartAndLeavesTheRestZero) {
  const size_t file_length = GetParam();
  const std::vector<uint8_t> contents = pattern(file_length, 1);
  save_test::scratch_folder folder;
  write_file(folder.file("game.sav"), contents);
  write_file(folder.file("game.gb"), churn_rom(mbc1_ram_battery, ram_8k));
  ASSERT_TRUE(emu_load_cart(folder.file("game.gb").c_str()));

  // A file of 3 bytes fills 3 bytes, one of 40000 is cut at 8192. The zero check runs to the
  // buffer's full capacity, so surplus file bytes behind the cartridge's own 8 KiB would show.
  const size_t taken = std::min<size_t>(file_length, 8192);
  EXPECT_TRUE(std::equal(contents.begin(), contents.begin() + taken, mbc_sram));
  EXPECT_TRUE(std::all_of(mbc_sram + taken, mbc_sram + mbc_sram_capacity,
                          [](uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Lengths, BatteryFile, ::testing::Values(3, 8191, 8192, 40000));

struct ram_case {
  const char* name;
  uint8_t type;
  uint8_t ram_code;
  size_t file_length;  // 0: the cartridge keeps no battery file
};

class BatterySave : public ::testing::TestWithParam<ram_case> {};

TEST_P(BatterySave, WritesExactlyTheCartridgeRam) {
  const ram_case& c = GetParam();
  loaded_cart cart(churn_rom(c.type, c.ram_code));
  ASSERT_TRUE(cart.loaded());
  // Fills the whole buffer, not just the cartridge's share, so a file that is too long fails the
  // comparison.
  const std::vector<uint8_t> ram = pattern(mbc_sram_capacity, 9);
  std::copy(ram.begin(), ram.end(), mbc_sram);
  save_sram();
  const std::vector<uint8_t> written = read_file(cart.file("game.sav"));
  if (c.file_length == 0) {
    EXPECT_FALSE(exists(cart.file("game.sav")));
  } else {
    EXPECT_EQ(written, std::vector<uint8_t>(ram.begin(), ram.begin() + c.file_length));
  }
  EXPECT_FALSE(save_test::holds_temporary_file(cart.folder().path()));
}

// Mbc2 has RAM code 0 and still expects 512 bytes, because that chip has its RAM built in and the
// header code does not count it.
INSTANTIATE_TEST_SUITE_P(Cartridges, BatterySave,
                         ::testing::Values(ram_case{"Ram2k", mbc1_ram_battery, 0x01, 2048},
                                           ram_case{"Ram8k", mbc1_ram_battery, ram_8k, 8192},
                                           ram_case{"Ram32k", 0x13, 0x03, 32768},
                                           ram_case{"Mbc2", 0x06, 0x00, 512},
                                           ram_case{"NoMapperNoRam", 0x00, 0x00, 0},
                                           ram_case{"Mbc1NoRam", 0x01, 0x00, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Battery, CartridgeWithoutRamLeavesAnExistingFileAlone) {
  save_test::scratch_folder folder;
  const std::vector<uint8_t> old = pattern(100, 3);
  write_file(folder.file("game.sav"), old);
  write_file(folder.file("game.gb"), churn_rom(0x00, 0x00));
  ASSERT_TRUE(emu_load_cart(folder.file("game.gb").c_str()));
  const ino_t before = inode_of(folder.file("game.sav"));
  mem_writeb(0xA000, 0x55);
  for (int i = 0; i < 100; ++i) save_sram_autosave();
  save_sram();
  EXPECT_EQ(read_file(folder.file("game.sav")), old);
  EXPECT_EQ(inode_of(folder.file("game.sav")), before);
}

// The name has no extension to cut, so .sav is appended and the save goes to game.sav beside the
// ROM.
TEST(Battery, RomPathWithoutExtensionNeverOverwritesTheRom) {
  save_test::scratch_folder folder;
  const std::vector<uint8_t> rom = churn_rom(mbc1_ram_battery, ram_8k);
  write_file(folder.file("game"), rom);
  ASSERT_TRUE(emu_load_cart(folder.file("game").c_str()));
  mbc_sram[0] = 0x99;
  save_sram();
  EXPECT_EQ(read_file(folder.file("game")), rom);
  EXPECT_EQ(read_file(folder.file("game.sav")).size(), 8192u);
}

TEST(Battery, RenameOntoAFolderFailsAndLeavesNoTemporaryFile) {
  loaded_cart cart(churn_rom(mbc1_ram_battery, ram_8k));
  ASSERT_TRUE(cart.loaded());
  // Made after the load, so it stands only in the way of the save: a file cannot be renamed onto a
  // directory.
  ASSERT_EQ(mkdir(cart.file("game.sav").c_str(), 0755), 0);
  mbc_sram[0] = 0x42;
  save_sram();
  struct stat info {};
  ASSERT_EQ(stat(cart.file("game.sav").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  auto entries = save_test::folder_entries(cart.folder().path());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"game.gb", "game.sav"}));
}

TEST(Battery, WriteThatFailsHalfwayKeepsTheOldFile) {
  loaded_cart cart(churn_rom(mbc1_ram_battery, ram_8k));
  ASSERT_TRUE(cart.loaded());
  const std::vector<uint8_t> old = pattern(8192, 5);
  write_file(cart.file("game.sav"), old);
  const ino_t before = inode_of(cart.file("game.sav"));
  std::fill(mbc_sram, mbc_sram + 8192, 0xEE);

  // The child may write at most 1000 bytes per file, so the 8 KiB write breaks off.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exceeding the file size limit raises SIGXFSZ, which would kill the child. Ignored, it lets
    // the write fail with an error that save_sram has to deal with.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, RLIM_INFINITY};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0) limit.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
    save_sram();
    // _exit skips the destructors, so the child does not tear down cart and its folder, which the
    // parent still checks.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(read_file(cart.file("game.sav")), old);
  EXPECT_EQ(inode_of(cart.file("game.sav")), before);
  EXPECT_FALSE(save_test::holds_temporary_file(cart.folder().path()));
}

// MBC1 ignores writes to its RAM until 0x0A has been written to the range 0x0000 to 0x1FFF.
void enable_ram_and_write(uint16_t address, uint8_t value) {
  mem_writeb(0x0000, 0x0A);
  mem_writeb(address, value);
}

TEST(BatteryAutosave, WritesOnceRamHasBeenUnchangedFor60Frames) {
  loaded_cart cart(churn_rom(mbc1_ram_battery, ram_8k));
  ASSERT_TRUE(cart.loaded());
  enable_ram_and_write(0xA005, 0x42);
  save_sram_autosave();  // the frame with the change
  // 59 unchanged frames follow the one with the change, so no file may exist yet; the call after
  // the check is the 60th and has to write it.
  for (int frame = 1; frame < 60; ++frame) save_sram_autosave();
  EXPECT_FALSE(exists(cart.file("game.sav")));
  save_sram_autosave();
  const std::vector<uint8_t> written = read_file(cart.file("game.sav"));
  ASSERT_EQ(written.size(), 8192u);
  EXPECT_EQ(written[5], 0x42);

  // Nothing changes afterwards, so the file is not written again.
  const ino_t first = inode_of(cart.file("game.sav"));
  for (int frame = 0; frame < 300; ++frame) save_sram_autosave();
  EXPECT_EQ(inode_of(cart.file("game.sav")), first);
}

TEST(BatteryAutosave, WaitsWhileRamKeepsChanging) {
  loaded_cart cart(churn_rom(mbc1_ram_battery, ram_8k));
  ASSERT_TRUE(cart.loaded());
  for (int frame = 0; frame < 200; ++frame) {
    // frame + 1 runs from 1 to 200, so each write differs from the byte before it, the initial 0
    // included, and restarts the wait.
    enable_ram_and_write(0xA000, static_cast<uint8_t>(frame + 1));
    save_sram_autosave();
  }
  EXPECT_FALSE(exists(cart.file("game.sav")));
  for (int frame = 0; frame < 60; ++frame) save_sram_autosave();
  ASSERT_TRUE(exists(cart.file("game.sav")));
  EXPECT_EQ(read_file(cart.file("game.sav"))[0], 200);
}

// What counts is a byte that differs, not the write itself, so 200 frames pass without a file.
TEST(BatteryAutosave, WriteOfAnUnchangedByteIsNoChange) {
  loaded_cart cart(churn_rom(mbc1_ram_battery, ram_8k));
  ASSERT_TRUE(cart.loaded());
  enable_ram_and_write(0xA000, 0x00);  // already 0
  for (int frame = 0; frame < 200; ++frame) save_sram_autosave();
  EXPECT_FALSE(exists(cart.file("game.sav")));
}

// Filling RAM from the file at load is no change either, so the file keeps its inode.
TEST(BatteryAutosave, NeverRewritesTheFileOfRamThatNeverChanges) {
  save_test::scratch_folder folder;
  write_file(folder.file("game.sav"), pattern(8192, 2));
  write_file(folder.file("game.gb"), churn_rom(mbc1_ram_battery, ram_8k));
  ASSERT_TRUE(emu_load_cart(folder.file("game.gb").c_str()));
  const ino_t before = inode_of(folder.file("game.sav"));
  for (int frame = 0; frame < 300; ++frame) save_sram_autosave();
  EXPECT_EQ(inode_of(folder.file("game.sav")), before);
}

}  // namespace
