// The tagged blocks after the mapper block: a state whose blocks are damaged, foreign or
// inconsistent is refused whole with one line naming the file and the reason, and the machine
// stays exactly as it was; blocks a later layout adds are skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mbc/mbc.hpp"
#include "save/save.hpp"
#include "save_fixture.hpp"
#include "support/console.hpp"

namespace {

using save_test::churn_rom;
using save_test::loaded_cart;
using save_test::read_file;
using save_test::write_file;

constexpr size_t tagged_start = 16858 + 8192;  // the churn cartridge has 8 KiB of RAM

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<uint32_t>(bytes[at + 3]) << 24;
}

void put_le32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Offset of the length field of the block with the tag.
size_t block_at(const std::vector<uint8_t>& state, const std::string& tag) {
  for (size_t at = tagged_start; at + 8 <= state.size(); at += 4 + le32(state, at))
    if (std::string(state.begin() + at + 4, state.begin() + at + 8) == tag) return at;
  ADD_FAILURE() << "no block " << tag;
  return 0;
}

std::vector<uint8_t> whole_block(const std::vector<uint8_t>& state, const std::string& tag) {
  const size_t at = block_at(state, tag);
  return {state.begin() + at, state.begin() + at + 4 + le32(state, at)};
}

std::vector<uint8_t> current_state() {
  std::vector<uint8_t> state(save_state_size());
  EXPECT_EQ(save_state_to_buffer(state.data(), static_cast<uint32_t>(state.size())),
            state.size());
  return state;
}

struct damage_case {
  const char* name;
  std::vector<uint8_t> (*damage)(std::vector<uint8_t> state);
  const char* reason;
};

const damage_case damage_cases[] = {
    {"LastBlockCutShort",
     [](std::vector<uint8_t> s) {
       s.erase(s.end() - 3, s.end());
       return s;
     },
     "damaged block after the mapper block (cut short or bad length)"},
    {"BlockLengthPastTheEnd",
     [](std::vector<uint8_t> s) {
       const size_t at = block_at(s, "MVLC");
       put_le32(&s, at, 0x7FFFFFFF);
       return s;
     },
     "damaged block after the mapper block (cut short or bad length)"},
    {"RecordOfAnotherLength",
     [](std::vector<uint8_t> s) {
       const size_t at = block_at(s, "MVTM");
       put_le32(&s, at, le32(s, at) + 1);
       s.insert(s.begin() + at + 8, 0x00);
       return s;
     },
     "bad block MVTM (length "},
    {"LcdModeEndOfAnotherMode",
     [](std::vector<uint8_t> s) {
       s[block_at(s, "MVLC") + 8 + 8] = 200;  // the mode end counted down to
       return s;
     },
     "bad block MVLC (values out of range)"},
    {"RecordGivenTwice",
     [](std::vector<uint8_t> s) {
       const std::vector<uint8_t> again = whole_block(s, "MVTM");
       s.insert(s.end(), again.begin(), again.end());
       return s;
     },
     "block MVTM given twice"},
    {"IdentityOfAnotherRomImage",
     [](std::vector<uint8_t> s) {
       s[block_at(s, "MVID") + 8 + 18] ^= 0x01;  // the ROM's CRC-32
       return s;
     },
     "state of another ROM image of"},
    {"MagicOnly",
     [](std::vector<uint8_t> s) {
       s.resize(8);
       return s;
     },
     "bad CPU block (cut short or wrong length)"},
    {"NoMagic",
     [](std::vector<uint8_t> s) {
       s[0] = 'X';
       return s;
     },
     "not a save state (bad magic)"},
};

class DamagedBlocks : public ::testing::TestWithParam<damage_case> {};

TEST_P(DamagedBlocks, AreRefusedWholeWithTheFileAndTheReason) {
  const damage_case& c = GetParam();
  loaded_cart cart(churn_rom(0x03, 0x02));
  ASSERT_TRUE(cart.loaded());
  cart.run_frames(5);
  const std::vector<uint8_t> saved = current_state();
  cart.run_frames(15);
  save_sram();
  const std::vector<uint8_t> battery = read_file(cart.file("game.sav"));
  const std::vector<uint8_t> before = current_state();
  write_file(cart.file("game.st0"), c.damage(saved));

  test_support::console io(test_support::split_streams{});
  char reason[200] = "";
  EXPECT_EQ(load_state_report(0, reason, sizeof reason), -1);
  EXPECT_EQ(std::string(reason).rfind(c.reason, 0), 0u) << reason;
  EXPECT_EQ(io.errors(), cart.file("game.st0") + ": " + reason + "; not loaded\n");
  EXPECT_EQ(current_state(), before) << "the refused state changed the machine";
  save_sram_autosave();
  EXPECT_EQ(read_file(cart.file("game.sav")), battery);
}

INSTANTIATE_TEST_SUITE_P(States, DamagedBlocks, ::testing::ValuesIn(damage_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A block of a later layout is skipped, and an identity block without the ROM's CRC-32 (files
// written before it was added) is taken on its title and checksum alone.
TEST(StateBlocks, UnknownBlocksAndTheShortIdentityLoad) {
  loaded_cart cart(churn_rom(0x03, 0x02));
  ASSERT_TRUE(cart.loaded());
  cart.run_frames(5);
  const std::vector<uint8_t> saved = current_state();
  cart.run_frames(15);

  std::vector<uint8_t> later = saved;
  const std::vector<uint8_t> unknown = {6, 0, 0, 0, 'M', 'V', 'Z', 'Z', 0xAB, 0xCD};
  later.insert(later.begin() + static_cast<long>(block_at(later, "MVLC")), unknown.begin(),
               unknown.end());
  ASSERT_EQ(load_state_from_buffer(later.data(), static_cast<uint32_t>(later.size())), 1);
  EXPECT_EQ(current_state(), saved);

  cart.run_frames(3);
  std::vector<uint8_t> short_identity = saved;
  const size_t id = block_at(short_identity, "MVID");
  put_le32(&short_identity, id, 22);
  short_identity.erase(short_identity.begin() + static_cast<long>(id) + 26,
                       short_identity.begin() + static_cast<long>(id) + 30);
  ASSERT_EQ(
      load_state_from_buffer(short_identity.data(), static_cast<uint32_t>(short_identity.size())),
      1);
  EXPECT_EQ(current_state(), saved);
}

// The records are found by their tags, whatever their order.
TEST(StateBlocks, RecordsInAnotherOrderLoad) {
  loaded_cart cart(churn_rom(0x03, 0x02));
  ASSERT_TRUE(cart.loaded());
  cart.run_frames(5);
  const std::vector<uint8_t> saved = current_state();
  cart.run_frames(15);
  std::vector<std::vector<uint8_t>> blocks;
  for (size_t at = tagged_start; at < saved.size(); at += 4 + le32(saved, at))
    blocks.emplace_back(saved.begin() + static_cast<long>(at),
                        saved.begin() + static_cast<long>(at + 4 + le32(saved, at)));
  ASSERT_GT(blocks.size(), 3u);
  std::vector<uint8_t> reordered(saved.begin(), saved.begin() + tagged_start);
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
    reordered.insert(reordered.end(), it->begin(), it->end());
  ASSERT_EQ(reordered.size(), saved.size());
  ASSERT_NE(reordered, saved);
  ASSERT_EQ(load_state_from_buffer(reordered.data(), static_cast<uint32_t>(reordered.size())), 1);
  EXPECT_EQ(current_state(), saved);
}

// Another image with the same header title and checksum is another game to a state.
TEST(StateBlocks, AnotherImageWithTheSameHeaderIsRefused) {
  std::vector<uint8_t> rom = churn_rom(0x03, 0x02);
  std::vector<uint8_t> state;
  {
    loaded_cart cart(rom);
    ASSERT_TRUE(cart.loaded());
    cart.run_frames(5);
    state = current_state();
  }
  rom[0x7FFF] ^= 0xFF;  // unused ROM, outside the header
  loaded_cart other(rom);
  ASSERT_TRUE(other.loaded());
  other.run_frames(2);
  const std::vector<uint8_t> before = current_state();
  test_support::console io(test_support::split_streams{});
  EXPECT_EQ(load_state_from_buffer(state.data(), static_cast<uint32_t>(state.size())), 0);
  EXPECT_NE(io.errors().find("save state: state of another ROM image of"), std::string::npos)
      << io.errors();
  EXPECT_EQ(current_state(), before);
}

}  // namespace
