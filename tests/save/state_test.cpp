#include <gtest/gtest.h>

#include <functional>

#include "colorit/colorit.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "cpu/cpu.hpp"
#include "mbc/mbc.hpp"
#include "save/save.hpp"
#include "save_fixture.hpp"
#include "support/console.hpp"

namespace {

using save_test::churn_rom;
using save_test::exists;
using save_test::loaded_cart;
using save_test::machine_snapshot;
using save_test::read_file;
using save_test::write_file;

uint32_t le32_at(const std::vector<uint8_t>& bytes, size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

void put_le32_at(std::vector<uint8_t>* bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

bool same_bytes(const std::vector<uint8_t>& file, size_t offset, const uint8_t* bytes,
                size_t length) {
  return offset + length <= file.size() && std::equal(bytes, bytes + length, file.begin() + offset);
}

struct size_case {
  const char* name;
  uint8_t type;
  uint8_t ram_code;
  uint32_t ram_size;
};

class StateSize : public ::testing::TestWithParam<size_case> {};

// The tagged blocks after the mapper block, as (tag, length of the block's contents).
std::vector<std::pair<std::string, uint32_t>> tagged_blocks(const std::vector<uint8_t>& file,
                                                           size_t offset) {
  std::vector<std::pair<std::string, uint32_t>> blocks;
  while (offset + 8 <= file.size()) {
    const uint32_t length = le32_at(file, offset);
    blocks.emplace_back(std::string(file.begin() + offset + 4, file.begin() + offset + 8),
                        length - 4);
    offset += 4 + length;
  }
  EXPECT_EQ(offset, file.size()) << "the blocks fill the file";
  return blocks;
}

TEST_P(StateSize, FileIs16858BytesPlusTheCartridgeRamThenTaggedBlocks) {
  const size_case& c = GetParam();
  loaded_cart cart(churn_rom(c.type, c.ram_code));
  ASSERT_TRUE(cart.loaded());
  cart.run_frames(3);
  save_state(0);
  const std::vector<uint8_t> file = read_file(cart.file("game.st0"));
  ASSERT_GT(file.size(), 16884u + c.ram_size);
  EXPECT_EQ(save_state_size(), file.size());
  EXPECT_EQ(le32_at(file, 16842), c.ram_size);
  EXPECT_EQ(le32_at(file, 16846 + c.ram_size), 8u);
  // The cartridge's identity follows: tag, header title, global checksum, CRC-32 of the ROM.
  EXPECT_EQ(le32_at(file, 16858 + c.ram_size), 26u);
  EXPECT_TRUE(same_bytes(file, 16862 + c.ram_size, reinterpret_cast<const uint8_t*>("MVID"), 4));
  EXPECT_TRUE(same_bytes(file, 16866 + c.ram_size, mem_rom + 0x134, 16));
  EXPECT_TRUE(same_bytes(file, 16882 + c.ram_size, mem_rom + 0x14E, 2));
  const std::vector<uint8_t> rom = read_file(cart.file("game.gb"));
  EXPECT_EQ(le32_at(file, 16884 + c.ram_size), crc32(0, rom.data(), rom.size()));
  // Then every unit's record, each once, the same sizes for every cartridge.
  const auto blocks = tagged_blocks(file, 16858 + c.ram_size);
  std::vector<std::string> tags;
  for (const auto& [tag, length] : blocks) tags.push_back(tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"MVID", "MVCP", "MVTM", "MVDM", "MVLC", "MVSN",
                                            "MVJP", "MVMB", "MVCK", "MVCI", "MVCM"}));

  std::vector<uint8_t> buffer(file.size() + 10);
  EXPECT_EQ(save_state_to_buffer(buffer.data(), static_cast<uint32_t>(file.size() - 1)), 0u);
  ASSERT_EQ(save_state_to_buffer(buffer.data(), static_cast<uint32_t>(buffer.size())), file.size());
  buffer.resize(file.size());
  EXPECT_EQ(buffer, file);
}

INSTANTIATE_TEST_SUITE_P(Cartridges, StateSize,
                         ::testing::Values(size_case{"NoRam", 0x00, 0x00, 0},
                                           size_case{"Ram2k", 0x03, 0x01, 2048},
                                           size_case{"Ram8k", 0x03, 0x02, 8192},
                                           size_case{"Ram32k", 0x13, 0x03, 32768},
                                           size_case{"Mbc2", 0x06, 0x00, 512}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SaveState, BlocksSitAtTheirOffsetsWithTheMachineState) {
  loaded_cart cart(churn_rom(0x03, 0x02));
  ASSERT_TRUE(cart.loaded());
  cart.run_frames(7);
  const machine_snapshot now = machine_snapshot::take();
  save_state(0);
  const std::vector<uint8_t> file = read_file(cart.file("game.st0"));
  ASSERT_GT(file.size(), 25076u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "MVSSv1.0");
  const std::vector<std::pair<size_t, uint32_t>> lengths = {
      {8, 14}, {26, 8192}, {8222, 8192}, {16418, 256}, {16678, 160}, {16842, 8192}, {25038, 8}};
  for (auto [offset, length] : lengths) EXPECT_EQ(le32_at(file, offset), length) << offset;
  EXPECT_TRUE(same_bytes(file, 12, now.cpu.data(), 14));
  EXPECT_TRUE(same_bytes(file, 30, now.wram.data(), 8192));
  EXPECT_TRUE(same_bytes(file, 8226, now.vram.data(), 8192));
  EXPECT_TRUE(same_bytes(file, 16422, now.io.data(), 256));
  EXPECT_TRUE(same_bytes(file, 16682, now.oam.data(), 160));
  EXPECT_TRUE(same_bytes(file, 16846, now.sram.data(), 8192));
  const std::vector<uint8_t> mapper = {static_cast<uint8_t>(now.params.rom_bank),
                                       static_cast<uint8_t>(now.params.rom_bank >> 8),
                                       static_cast<uint8_t>(now.params.mode),
                                       static_cast<uint8_t>(now.params.mode >> 8),
                                       static_cast<uint8_t>(now.params.ram_bank),
                                       static_cast<uint8_t>(now.params.ram_bank >> 8),
                                       static_cast<uint8_t>(now.params.ram_enabled),
                                       static_cast<uint8_t>(now.params.ram_enabled >> 8)};
  EXPECT_TRUE(same_bytes(file, 25042, mapper.data(), 8));

  save_state(0);  // no emulation in between
  EXPECT_EQ(read_file(cart.file("game.st0")), file);
  EXPECT_FALSE(save_test::holds_temporary_file(cart.folder().path()));
}

// A save that cannot be written says which file and why on the error stream.
TEST(SaveState, AFailedWriteNamesTheFileAndTheReason) {
  loaded_cart cart(churn_rom(0x03, 0x02));
  ASSERT_TRUE(cart.loaded());
  ASSERT_EQ(mkdir(cart.file("game.st0").c_str(), 0755), 0);
  test_support::console io(test_support::split_streams{});
  save_state(0);
  EXPECT_EQ(io.errors(), cart.file("game.st0") + ": state not saved: not a regular file\n");
  EXPECT_EQ(save_test::folder_entries(cart.folder().path()).size(), 2u);  // ROM and folder
}

TEST(LoadState, RestoresTheMachineAsItWasWhenSaved) {
  loaded_cart cart(churn_rom(0x03, 0x02));
  ASSERT_TRUE(cart.loaded());
  cart.run_frames(10);
  const machine_snapshot at_save = machine_snapshot::take();
  save_state(0);
  cart.run_frames(20);
  ASSERT_FALSE(machine_snapshot::take() == at_save);

  ASSERT_EQ(load_state(0), 1);
  machine_snapshot loaded = machine_snapshot::take();
  EXPECT_TRUE(loaded.cpu == at_save.cpu);
  EXPECT_TRUE(loaded.wram == at_save.wram);
  EXPECT_TRUE(loaded.vram == at_save.vram);
  EXPECT_TRUE(loaded.io == at_save.io);
  EXPECT_TRUE(std::equal(loaded.oam.begin(), loaded.oam.begin() + 160, at_save.oam.begin()));
  EXPECT_TRUE(loaded.sram == at_save.sram);
  EXPECT_EQ(loaded.params.rom_bank, at_save.params.rom_bank);
  EXPECT_EQ(loaded.params.mode, at_save.params.mode);
  EXPECT_EQ(loaded.params.ram_bank, at_save.params.ram_bank);
  EXPECT_EQ(loaded.params.ram_enabled, at_save.params.ram_enabled);
}

TEST(LoadState, MissingFileGivesZeroAndChangesNothing) {
  loaded_cart cart(churn_rom(0x03, 0x02));
  ASSERT_TRUE(cart.loaded());
  cart.run_frames(2);
  const machine_snapshot before = machine_snapshot::take();
  EXPECT_EQ(load_state(3), 0);
  EXPECT_TRUE(machine_snapshot::take() == before);
}

// The file image of a state of the cartridge after four frames; the I/O block starts at io_block.
constexpr size_t io_block = 16422;
std::vector<uint8_t> state_after_four_frames(loaded_cart& cart) {
  cart.run_frames(4);
  std::vector<uint8_t> state(save_state_size());
  EXPECT_EQ(save_state_to_buffer(state.data(), static_cast<uint32_t>(state.size())), state.size());
  return state;
}

TEST(LoadState, TimerRegistersIncludingDivReadAsSaved) {
  loaded_cart cart(churn_rom(0x03, 0x02));
  ASSERT_TRUE(cart.loaded());
  std::vector<uint8_t> state = state_after_four_frames(cart);
  state.resize(16858 + mbc_ram_size);  // the first layout: no timer record
  state[io_block + io_div] = 0x77;
  state[io_block + io_tima] = 0x12;
  state[io_block + io_tma] = 0x34;
  state[io_block + io_tac] = 0x06;
  ASSERT_EQ(load_state_from_buffer(state.data(), static_cast<uint32_t>(state.size())), 1);
  EXPECT_EQ(mem_readb(0xFF04), 0x77);
  EXPECT_EQ(mem_readb(0xFF05), 0x12);
  EXPECT_EQ(mem_readb(0xFF06), 0x34);
  EXPECT_EQ(mem_readb(0xFF07) & 0x07, 0x06);
}

// The LCD takes its state from the loaded LCDC, STAT, LY and LYC; the load itself requests
// nothing, though a STAT or LYC write of the same values could.
TEST(LoadState, RebuildsTheLcdFromItsRegistersWithoutARequest) {
  loaded_cart cart(churn_rom(0x03, 0x02));
  ASSERT_TRUE(cart.loaded());
  std::vector<uint8_t> state = state_after_four_frames(cart);
  state.resize(16858 + mbc_ram_size);  // the first layout: no LCD record
  state[io_block + io_if] = 0x00;
  state[io_block + io_lcdc] = 0x91;
  state[io_block + io_stat] =
      0x48;  // H-blank and LY = LYC sources, mode 0, coincidence not yet set
  state[io_block + io_ly] = 50;
  state[io_block + io_lyc] = 50;
  ASSERT_EQ(load_state_from_buffer(state.data(), static_cast<uint32_t>(state.size())), 1);
  EXPECT_EQ(mem_io[io_if], 0x00);
  EXPECT_EQ(mem_readb(0xFF41), 0xCC);

  state[io_block + io_lcdc] = 0x11;  // off, with the LY of an LCD that kept running while off
  state[io_block + io_ly] = 77;
  state[io_block + io_stat] = 0x02;
  ASSERT_EQ(load_state_from_buffer(state.data(), static_cast<uint32_t>(state.size())), 1);
  EXPECT_EQ(mem_readb(0xFF44), 0);
  EXPECT_EQ(mem_readb(0xFF41), 0x80);
  cart.run_frames(2);
  EXPECT_EQ(mem_readb(0xFF44), 0);
}

// A state saved at frame 5 of the churn cartridge, and the machine moved on to frame 20.
class BadStateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cart_.loaded());
    cart_.run_frames(5);
    valid_.resize(save_state_size());
    ASSERT_EQ(save_state_to_buffer(valid_.data(), static_cast<uint32_t>(valid_.size())),
              valid_.size());
    cart_.run_frames(15);
  }
  // Offers the bytes as file and as buffer; both must refuse them without touching anything.
  void expect_refused(const std::vector<uint8_t>& bytes, const std::string& what) {
    const machine_snapshot before = machine_snapshot::take();
    const mbc_params params_before = *mbc_get_params();
    write_file(cart_.file("game.st0"), bytes);
    EXPECT_EQ(load_state(0), 1) << what;
    EXPECT_TRUE(machine_snapshot::take() == before) << what;
    EXPECT_EQ(load_state_from_buffer(bytes.data(), static_cast<uint32_t>(bytes.size())), 0) << what;
    EXPECT_TRUE(machine_snapshot::take() == before) << what;
    EXPECT_EQ(mbc_get_params()->rom_bank, params_before.rom_bank) << what;
  }
  loaded_cart cart_{churn_rom(0x03, 0x02)};
  std::vector<uint8_t> valid_;
};

TEST_F(BadStateFile, WrongMagicOrEmptyFileIsRefused) {
  std::vector<uint8_t> bytes = valid_;
  bytes[7] = '1';
  expect_refused(bytes, "magic MVSSv1.1");
  expect_refused({}, "empty file");
  expect_refused({'M', 'V', 'S', 'S'}, "half a magic");
}

TEST_F(BadStateFile, LengthFieldAboveItsBlockIsRefused) {
  const std::vector<std::tuple<const char*, size_t, uint32_t>> cases = {
      {"cpu 13", 8, 13},
      {"cpu 15", 8, 15},
      {"cpu 0", 8, 0},
      {"wram 8193", 26, 8193},
      {"wram huge", 26, 0xFFFFFFFF},
      {"vram 8193", 8222, 8193},
      {"io 257", 16418, 257},
      {"oam 161", 16678, 161},
      {"sram 32769", 16842, 32769},
      {"sram huge", 16842, 0xFFFFFFF0}};
  for (auto [what, offset, length] : cases) {
    std::vector<uint8_t> bytes = valid_;
    put_le32_at(&bytes, offset, length);
    expect_refused(bytes, what);
  }
}

TEST_F(BadStateFile, TruncatedFileIsRefused) {
  for (size_t size :
       {8u, 11u, 12u, 25u, 30u, 8221u, 16422u, 16845u, 16846u, 25041u, 25045u, 25049u}) {
    std::vector<uint8_t> bytes(valid_.begin(), valid_.begin() + size);
    expect_refused(bytes, "cut at " + std::to_string(size));
  }
}

TEST_F(BadStateFile, AValidFileStillApplies) {
  write_file(cart_.file("game.st0"), valid_);
  EXPECT_EQ(load_state(0), 1);
  EXPECT_EQ(save_state_size(), valid_.size());
  std::vector<uint8_t> again(valid_.size());
  save_state_to_buffer(again.data(), static_cast<uint32_t>(again.size()));
  EXPECT_EQ(again, valid_) << "the load gives back the machine exactly as saved";
}

// The state as files of the first layout hold it: the blocks up to the mapper block.
std::vector<uint8_t> without_identity(std::vector<uint8_t> state) {
  state.resize(16858 + mbc_ram_size);
  return state;
}

// Rebuilds a valid state in the older layout whose mapper block has the given length field and
// bytes.
std::vector<uint8_t> with_mapper_block(std::vector<uint8_t> state, uint32_t length,
                                       const std::vector<uint8_t>& bytes) {
  state = without_identity(state);
  const size_t field = state.size() - 12;
  state.resize(field);
  state.resize(field + 4);
  put_le32_at(&state, field, length);
  state.insert(state.end(), bytes.begin(), bytes.end());
  return state;
}

TEST(LoadState, MapperBlockLengthLimitsTheBytesTaken) {
  loaded_cart cart(churn_rom(0x03, 0x02));
  ASSERT_TRUE(cart.loaded());
  std::vector<uint8_t> state(save_state_size());
  save_state_to_buffer(state.data(), static_cast<uint32_t>(state.size()));
  //                                  rom_bank  mode      ram_bank  ram_enabled
  const std::vector<uint8_t> block = {1, 0, 1, 0, 0, 0, 1, 0};

  struct mapper_case {
    uint32_t length;
    size_t bytes_present;
    uint16_t mode;
    uint16_t ram_enabled;
  };
  for (const mapper_case& c :
       {mapper_case{4, 4, 1, 0}, mapper_case{8, 8, 1, 1}, mapper_case{12, 12, 1, 1},
        mapper_case{12, 8, 1, 1}, mapper_case{0, 0, 0, 0}}) {
    mbc_set_params(mbc_params{1, 0, 0, 0});
    std::vector<uint8_t> bytes(block.begin(), block.begin() + std::min<size_t>(c.bytes_present, 8));
    bytes.resize(c.bytes_present, 0xFF);
    const std::vector<uint8_t> file = with_mapper_block(state, c.length, bytes);
    ASSERT_EQ(load_state_from_buffer(file.data(), static_cast<uint32_t>(file.size())), 1)
        << c.length;
    EXPECT_EQ(mbc_get_params()->mode, c.mode) << c.length;
    EXPECT_EQ(mbc_get_params()->ram_enabled, c.ram_enabled) << c.length;
  }
}

// A bad ROM size byte leaves the cartridge no ROM size, yet its own state (ROM bank 1, as at
// power-on) loads back.
TEST(LoadState, OwnStateOfACartridgeWithABadRomSizeByteLoads) {
  test_support::console io;  // the header warnings meet end of input
  loaded_cart cart(test_support::rom_image(0x03, 0x67, 0x02));
  ASSERT_TRUE(cart.loaded());
  cart.run_frames(2);
  std::vector<uint8_t> state(save_state_size());
  ASSERT_EQ(save_state_to_buffer(state.data(), static_cast<uint32_t>(state.size())), state.size());
  EXPECT_EQ(load_state_from_buffer(state.data(), static_cast<uint32_t>(state.size())), 1);
}

// Banks this cartridge lacks mark a state of another game: refused, the machine unchanged.
TEST(LoadState, BankNumbersThisCartridgeLacksAreRefused) {
  loaded_cart cart(churn_rom(0x13, 0x03));  // MBC3, 2 ROM banks, 4 RAM banks
  ASSERT_TRUE(cart.loaded());
  cart.run_frames(2);
  std::vector<uint8_t> state(save_state_size());
  save_state_to_buffer(state.data(), static_cast<uint32_t>(state.size()));
  cart.run_frames(2);
  const machine_snapshot before = machine_snapshot::take();
  //                                        rom_bank    mode        ram_bank    ram_enabled
  for (const std::vector<uint8_t>& block : {std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 1, 0},
                                            std::vector<uint8_t>{1, 0, 0, 0, 4, 0, 1, 0}}) {
    const std::vector<uint8_t> file = with_mapper_block(state, 8, block);
    EXPECT_EQ(load_state_from_buffer(file.data(), static_cast<uint32_t>(file.size())), 0);
    EXPECT_TRUE(machine_snapshot::take() == before);
  }
  const std::vector<uint8_t> fits = with_mapper_block(state, 8, {1, 0, 0, 0, 3, 0, 1, 0});
  EXPECT_EQ(load_state_from_buffer(fits.data(), static_cast<uint32_t>(fits.size())), 1);
  EXPECT_EQ(mbc_get_params()->ram_bank, 3);
}

// A RAM block of another size is another cartridge's: refused, the RAM unchanged.
TEST(LoadState, CartridgeRamBlockOfAnotherSizeIsRefused) {
  loaded_cart cart(churn_rom(0x03, 0x02));
  ASSERT_TRUE(cart.loaded());
  std::fill(mbc_sram, mbc_sram + 8192, 0x11);
  std::vector<uint8_t> state(save_state_size());
  save_state_to_buffer(state.data(), static_cast<uint32_t>(state.size()));
  // Keep three bytes of the 8 KiB block.
  std::vector<uint8_t> file(state.begin(), state.begin() + 16842);
  file.resize(16846);
  put_le32_at(&file, 16842, 3);
  file.insert(file.end(), {0xA1, 0xA2, 0xA3});
  file.insert(file.end(), state.begin() + 25038, state.begin() + 25050 + 30);  // mapper, id
  std::fill(mbc_sram, mbc_sram + 8192, 0x22);
  EXPECT_EQ(load_state_from_buffer(file.data(), static_cast<uint32_t>(file.size())), 0);
  EXPECT_EQ(mbc_sram[0], 0x22);
  EXPECT_EQ(mbc_sram[8191], 0x22);
}

}  // namespace

namespace {

TEST(LoadState, CartridgeRamChangedByALoadIsWrittenAfterTheQuietPeriod) {
  loaded_cart cart(churn_rom(0x03, 0x02));
  ASSERT_TRUE(cart.loaded());
  std::fill(mbc_sram, mbc_sram + 8192, 0x33);
  std::vector<uint8_t> state(save_state_size());
  save_state_to_buffer(state.data(), static_cast<uint32_t>(state.size()));
  std::fill(mbc_sram, mbc_sram + 8192, 0x00);
  save_sram();  // the battery file now holds zeros and nothing is pending

  ASSERT_EQ(load_state_from_buffer(state.data(), static_cast<uint32_t>(state.size())), 1);
  for (int frame = 0; frame < 59; ++frame) save_sram_autosave();
  EXPECT_EQ(read_file(cart.file("game.sav")), std::vector<uint8_t>(8192, 0x00));
  save_sram_autosave();
  EXPECT_EQ(read_file(cart.file("game.sav")), std::vector<uint8_t>(8192, 0x33));
}

}  // namespace

namespace {

// A state file laid out as the first "MVSSv1.0" writer laid it out, block by block, for the
// churn cartridge with 8 KiB of RAM: the machine in the middle of the churn loop.
std::vector<uint8_t> first_layout_state() {
  std::vector<uint8_t> file;
  auto put_bytes = [&](const std::vector<uint8_t>& bytes) {
    file.insert(file.end(), bytes.begin(), bytes.end());
  };
  auto put_block = [&](const std::vector<uint8_t>& bytes) {
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    put_bytes(
        {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)});
    put_bytes(bytes);
  };
  auto pattern = [](size_t size, unsigned seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * seed + seed);
    return bytes;
  };
  put_bytes({'M', 'V', 'S', 'S', 'v', '1', '.', '0'});
  // C B E D L H F A, SP 0xDFF0, PC 0x015C (the loop), IME 0, running.
  put_block({0x11, 0x22, 0x33, 0x44, 0x00, 0xC0, 0xA0, 0x55, 0xF0, 0xDF, 0x5C, 0x01, 0x00, 0x00});
  put_block(pattern(8192, 3));
  put_block(pattern(8192, 5));
  std::vector<uint8_t> io(256, 0);
  io[io_tima] = 0x40;
  io[io_tma] = 0x20;
  io[io_tac] = 0x05;
  io[io_nr52] = 0xF1;
  io[io_lcdc] = 0x91;
  io[io_stat] = 0x02;
  io[io_ly] = 0x21;
  io[io_bgp] = 0xE4;
  io[0x90] = 0x9A;  // high RAM
  io[io_ie] = 0x00;
  put_block(io);
  put_block(pattern(160, 7));
  put_block(pattern(8192, 11));
  put_block({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00});  // bank 1, mode 0, RAM enabled
  return file;
}

TEST(LoadState, FileOfTheFirstLayoutLoadsAndRuns) {
  loaded_cart cart(churn_rom(0x03, 0x02));
  ASSERT_TRUE(cart.loaded());
  cart.run_frames(3);
  const std::vector<uint8_t> file = first_layout_state();
  ASSERT_EQ(file.size(), 25050u);
  write_file(cart.file("game.st0"), file);
  ASSERT_EQ(load_state(0), 1);

  const machine_snapshot loaded = machine_snapshot::take();
  EXPECT_TRUE(std::equal(loaded.cpu.begin(), loaded.cpu.end(), file.begin() + 12));
  EXPECT_TRUE(std::equal(loaded.wram.begin(), loaded.wram.end(), file.begin() + 30));
  EXPECT_TRUE(std::equal(loaded.vram.begin(), loaded.vram.end(), file.begin() + 8226));
  EXPECT_TRUE(std::equal(loaded.oam.begin(), loaded.oam.begin() + 160, file.begin() + 16682));
  EXPECT_TRUE(std::equal(mbc_sram, mbc_sram + 8192, file.begin() + 16846));
  for (int index = 0; index < 256; ++index)
    EXPECT_EQ(loaded.io[index], file[16422 + index]) << "I/O " << index;
  EXPECT_EQ(mbc_get_params()->ram_enabled, 1);

  // The saved program goes on: its loop writes B + 1 to work RAM at HL and to TMA.
  cart.run_frames(1);
  EXPECT_EQ(mem_wram[0], 0x23);
  EXPECT_NE(mem_io[io_tma], 0x20);
  // Saving again writes the same layout, with the cartridge's identity block after it.
  save_state(0);
  const std::vector<uint8_t> again = read_file(cart.file("game.st0"));
  ASSERT_GT(again.size(), file.size() + 26);
  EXPECT_EQ(le32_at(again, file.size()), 26u) << "the identity block comes first";
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 12, again.begin()));
  for (size_t offset :
       {size_t{26}, size_t{8222}, size_t{16418}, size_t{16678}, size_t{16842}, size_t{25038}}) {
    EXPECT_TRUE(
        std::equal(file.begin() + offset, file.begin() + offset + 4, again.begin() + offset))
        << "length field at " << offset;
  }
}

}  // namespace
