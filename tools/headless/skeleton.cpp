/*
 * Groups the LCD switch-ons of a run by the tile patterns loaded at that moment and writes a
 * starter colour script with a section for each group it can tell apart. A switch-on finds or adds
 * the record for its tile set and makes it current; the frame ends that follow add to that record
 * which tiles changed and which layer showed them. The writer then keeps the tiles that never
 * changed, picks a few that separate the records, and names the sections by the CRC of those
 * tiles. Frame ends before the first switch-on have no record to go to and are ignored.
 */
#include "headless/skeleton.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "colorit/colorit.hpp"
#include "headless/screen_tiles.hpp"

namespace {

constexpr int tile_count = 384, tile_bytes = 16;
constexpr std::array<const char*, 3> layer_names = {"background", "window", "sprites"};
constexpr char greys[] = "rgb(224, 224, 216), rgb(160, 160, 152), rgb(96, 96, 96), rgb(32, 32, 32)";

bool same_tile(const uint8_t* a, const uint8_t* b, int t) {
  return std::memcmp(a + tile_bytes * t, b + tile_bytes * t, tile_bytes) == 0;
}

// The set as "a-b" runs, each passed on as (first, last).
template <typename Emit>
void for_each_run(const std::bitset<384>& set, Emit emit) {
  // Setting t to the end of the run lets the loop's own increment move on to the next number, so
  // no tile is passed on twice.
  for (int t = 0; t < tile_count; ++t) {
    if (!set[t]) continue;
    int last = t;
    while (last + 1 < tile_count && set[last + 1]) ++last;
    emit(t, last);
    t = last;
  }
}

uint32_t selection_crc(const std::bitset<384>& selection, const uint8_t* tiles) {
  // Goes by ascending tile number whatever order the tiles were picked in. With nothing selected
  // the result is 0 for every tile set.
  uint32_t crc = 0;
  for (int t = 0; t < tile_count; ++t)
    if (selection[t]) crc = crc32(crc, tiles + tile_bytes * t, tile_bytes);
  return crc;
}

}  // namespace

// Compares the 6144 bytes of tile patterns and not the tile maps, so two pictures built from the
// same tiles are one record. If the search finds no match, current_ ends equal to the number of
// records, which is also the index of the one added next.
void script_skeleton::switch_on(const uint8_t* vram, long frame) {
  // A screen shown again keeps one record, so a game that switches the LCD on every frame
  // costs no more than one that does it once per screen.
  for (current_ = 0; current_ < segments_.size(); ++current_)
    if (std::memcmp(segments_[current_].tiles.data(), vram, tile_count * tile_bytes) == 0) break;
  if (current_ == segments_.size()) {
    segment& s = segments_.emplace_back();
    std::memcpy(s.tiles.data(), vram, s.tiles.size());
  }
  segments_[current_].frames.push_back(frame);
}

void script_skeleton::frame_end(const uint8_t* vram, const uint8_t* oam, const uint8_t* io,
                                const frame_lines* lines) {
  // Before the first switch-on no section runs; with the LCD off the game may be loading the
  // next screen's tiles.
  if (segments_.empty() || !(io[0x40] & 0x80)) return;
  segment& s = segments_[current_];
  // Compares with the patterns at switch-on, not with the previous frame, and never clears a flag.
  // A tile that is animated on any screen is thereby ruled out for the selection.
  for (int t = 0; t < tile_count; ++t)
    if (!same_tile(vram, s.tiles.data(), t)) s.changed[t] = true;
  const screen_tiles shown =
      lines ? visible_tiles_by_line(vram, oam, *lines) : visible_tiles(vram, oam, io);
  for (const tile_cell& c : shown.background) s.layers[0][c.tile] = true;
  for (const tile_cell& c : shown.window) s.layers[1][c.tile] = true;
  for (const sprite_cell& c : shown.sprites) {
    s.layers[2][c.tile] = true;
    // The lower half of a tall sprite; its upper tile number is even, so this is at most 255.
    if (c.height == 16) s.layers[2][c.tile + 1] = true;
  }
}

int script_skeleton::write(const char* path, const std::string& about) const {
  // Candidates: tiles that never changed while any screen was shown.
  std::bitset<384> stable;
  stable.set();
  for (const segment& s : segments_) stable &= ~s.changed;

  // Screens: the switch-ons that differ in some candidate tile. Pick, one at a time, the
  // candidate that tells the most still-confused pairs of screens apart.
  std::vector<int> screen_of;  // first segment index with the same candidate tiles
  for (size_t i = 0; i < segments_.size(); ++i) {
    // A value of i means no match yet. The inner loop ends at the first earlier record that agrees
    // in all stable tiles, so records that differ only in changing tiles become one screen.
    int same = static_cast<int>(i);
    for (size_t j = 0; j < i && same == static_cast<int>(i); ++j) {
      bool equal = true;
      for (int t = 0; t < tile_count && equal; ++t)
        equal = !stable[t] || same_tile(segments_[i].tiles.data(), segments_[j].tiles.data(), t);
      if (equal) same = screen_of[j];
    }
    screen_of.push_back(same);
  }
  std::vector<std::pair<int, int>> confused;  // pairs of first segments of different screens
  // Only the first record of each screen takes part: with screen_of 0, 0, 2 the single pair is (0,
  // 2).
  for (size_t i = 0; i < segments_.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (screen_of[i] == static_cast<int>(i) && screen_of[j] == static_cast<int>(j))
        confused.emplace_back(static_cast<int>(j), static_cast<int>(i));
  const size_t screens = [&] {
    size_t n = 0;
    for (size_t i = 0; i < screen_of.size(); ++i) n += screen_of[i] == static_cast<int>(i);
    return n;
  }();
  std::bitset<384> selection;
  while (!confused.empty()) {
    int best = -1;
    size_t best_split = 0;
    for (int t = 0; t < tile_count; ++t) {
      if (!stable[t] || selection[t]) continue;
      // Counts the pairs of screens this tile would separate. Among equal counts the lowest tile
      // number wins, and a tile that separates nothing is never picked.
      size_t split = 0;
      for (const auto& [a, b] : confused)
        split += !same_tile(segments_[a].tiles.data(), segments_[b].tiles.data(), t);
      if (split > best_split) best = t, best_split = split;
    }
    if (best < 0) break;  // cannot happen: the screens differ in some candidate
    selection[best] = true;
    // Keeps the pairs that look the same in the new tile, so the next round counts only what is
    // still unresolved.
    std::erase_if(confused, [&](const auto& pair) {
      return !same_tile(segments_[pair.first].tiles.data(), segments_[pair.second].tiles.data(),
                        best);
    });
  }
  // Also true when there was no switch-on at all, which is why the code below tests for an empty
  // list of records first.
  const bool one_screen = selection.none();
  if (one_screen && !segments_.empty()) {
    // Nothing to tell apart: hash the stable tiles the screen shows, so that its section is
    // named after its own graphics.
    for (const std::bitset<384>& layer : segments_.front().layers) selection |= layer;
    // Shown tiles that changed are dropped, because a hash over them would not stay the same for
    // this screen. If that leaves none, all stable tiles are hashed, shown or not.
    selection &= stable;
    if (selection.none()) selection = stable;
  }

  FILE* out = std::fopen(path, "w");
  if (!out) return 0;
  std::fprintf(out,
               "# Starter colour script, written by marvelo-headless --script-skeleton after\n"
               "# %s.\n"
               "# Beside the ROM as ROM.pal.ini it draws the game in greys, and each screen of\n"
               "# that run runs its own section: change the palettes and the tile groups below.\n"
               "# marvelo-headless ROM --no-battery --sections prints which section each\n"
               "# switch-on picks, and --tilemap OUT.png shows the tile numbers of a frame.\n\n",
               about.c_str());
  std::fprintf(out, "init:\n");
  if (segments_.empty()) {
    std::fprintf(out,
                 "    # The game never switched the LCD on during the run, so there is no screen\n"
                 "    # to tell apart and no tile is hashed.\n");
  } else if (one_screen) {
    std::fprintf(out,
                 "    # Tile selection: the run showed one tile set, so the tiles it shows that\n"
                 "    # never changed while it was on the screen are hashed. If the game changes\n"
                 "    # screens with the LCD on, give --screens one frame range per screen (see\n"
                 "    # --png-every for where they are): the skeleton then picks tiles, map\n"
                 "    # cells and memory bytes that tell those screens apart at every V-blank.\n");
  } else {
    std::fprintf(
        out,
        "    # Tile selection: the fewest tiles whose patterns differ between the %zu tile\n"
        "    # sets of the run and never changed while a screen was shown (from one LCD\n"
        "    # switch-on to the next), taken one at a time by how many pairs of screens\n"
        "    # each one tells apart.\n",
        screens);
  }
  for_each_run(selection, [&](int first, int last) {
    if (first == last) {
      std::fprintf(out, "    addtilecrc %d\n", first);
    } else {
      std::fprintf(out, "    addtilecrc %d, %d\n", first, last);
    }
  });
  std::fprintf(out, "    setpalette 0, %s\n    end\n\n", greys);

  // One section per distinct CRC, in order of first appearance, with the tiles every
  // switch-on of it showed.
  std::vector<uint32_t> crcs;
  for (const segment& s : segments_) {
    // Computed from the patterns stored at switch-on. Records that differ only in unselected tiles
    // get the same CRC, and the loop below merges their frames and layers into one section.
    const uint32_t crc = selection_crc(selection, s.tiles.data());
    bool seen = false;
    for (uint32_t c : crcs) seen |= c == crc;
    if (seen) continue;
    crcs.push_back(crc);
    std::array<std::bitset<384>, 3> layers;
    std::vector<long> frames;
    for (const segment& other : segments_) {
      if (selection_crc(selection, other.tiles.data()) != crc) continue;
      frames.insert(frames.end(), other.frames.begin(), other.frames.end());
      for (int l = 0; l < 3; ++l) layers[l] |= other.layers[l];
    }
    // Merged records can have interleaved frames, so they are sorted before the first one is
    // printed. The list is never empty, since switch_on adds a frame to each record it creates.
    std::sort(frames.begin(), frames.end());
    std::fprintf(out, "[%08x]:                           # first seen at frame %ld", crc,
                 frames.front());
    if (frames.size() > 1) {
      std::fprintf(out, " (switch-ons at frames");
      for (size_t i = 0; i < frames.size() && i < 8; ++i) std::fprintf(out, " %ld", frames[i]);
      std::fprintf(out, frames.size() > 8 ? " ...)" : ")");
    }
    std::fprintf(
        out,
        "\n    # palettes: 0 for the tiles not named below, 1 background, 2 window, 3 sprites\n");
    for (int p = 0; p < 4; ++p) std::fprintf(out, "    setpalette %d, %s\n", p, greys);
    std::bitset<384> named;
    for (int l = 0; l < 3; ++l) {
      // Tiles already given to an earlier layer are left out, so each tile has one rule and
      // background comes before window and sprites.
      const std::bitset<384> tiles = layers[l] & ~named;
      if (tiles.none()) continue;
      if (l == 2) {
        std::fprintf(out,
                     "    # sprite tiles: colour 0 of a sprite palette shows wherever OBP0/OBP1\n"
                     "    # turns a colour number into shade 0; colour number 0 is transparent\n");
      } else {
        std::fprintf(out, "    # %s tiles%s\n", layer_names[l],
                     l == 0 ? "" : " (tiles an earlier layer shows too stay with it)");
      }
      for_each_run(tiles, [&](int first, int last) {
        std::fprintf(out, "    addtilerule %d, %d, %d\n", first, last, l + 1);
      });
      named |= tiles;
    }
    std::fprintf(out, "    end\n\n");
  }
  std::fprintf(out,
               "[default]:                           # any other tile set: greys\n"
               "    setpalette 0, %s\n    end\n",
               greys);
  // Closing writes out what is still buffered, so its result is part of whether the script was
  // written.
  return std::fclose(out) == 0 ? 1 : 0;
}
