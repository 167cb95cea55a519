/*
 * Finds a selection of tiles, map cells and memory bytes that stays constant inside each given
 * frame range and differs between ranges, and writes it out as a colour script. Everything that
 * can be hashed has one candidate id, and the per-range change flags and the run-wide change
 * counts are both indexed by it. The ranges are parsed first, then the V-blank and frame-end calls
 * collect data during the run, and the writer reduces it to a selection at the end. The section
 * names are CRCs computed here over the views stored at each range's first V-blank. The comparison
 * of two single views stands apart and uses none of that state.
 */
#include "headless/screens.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "colorit/colorit.hpp"
#include "headless/screen_tiles.hpp"

namespace {

constexpr int tile_count = 384, tile_bytes = 16, cell_count = 32 * 32;
// Candidate ids: 0-383 are tiles, 384-1407 cells of the selected map, and from 1408 on positions
// in memory_candidates().
constexpr int first_cell = tile_count;
constexpr int first_memory = tile_count + cell_count;
constexpr char greys[] = "rgb(224, 224, 216), rgb(160, 160, 152), rgb(96, 96, 96), rgb(32, 32, 32)";
constexpr std::array<const char*, 3> layer_names = {"background", "window", "sprites"};

struct io_name {
  unsigned address;
  const char* name;
};
// The registers a match can use: they hold what the game wrote. The joypad, serial, divider,
// timer counter, interrupt flags, sound, STAT and LY registers change on their own.
constexpr std::array<io_name, 12> stable_registers = {{
    {0xFF06, "TMA"},
    {0xFF07, "TAC"},
    {0xFF40, "LCDC"},
    {0xFF42, "SCY"},
    {0xFF43, "SCX"},
    {0xFF45, "LYC"},
    {0xFF47, "BGP"},
    {0xFF48, "OBP0"},
    {0xFF49, "OBP1"},
    {0xFF4A, "WY"},
    {0xFF4B, "WX"},
    {0xFFFF, "IE"},
}};

// Memory candidates in the order ties are broken: the registers, high RAM, the sprite table,
// work RAM.
const std::vector<unsigned>& memory_candidates() {
  // Built once, on the first call. A position in this list is part of a candidate id, so the order
  // must stay the same for the whole run; it holds 12 + 127 + 160 + 8192 = 8491 addresses.
  static const std::vector<unsigned> list = [] {
    std::vector<unsigned> l;
    for (const io_name& r : stable_registers) l.push_back(r.address);
    for (unsigned a = 0xFF80; a <= 0xFFFE; ++a) l.push_back(a);
    for (unsigned a = 0xFE00; a <= 0xFE9F; ++a) l.push_back(a);
    for (unsigned a = 0xC000; a <= 0xDFFF; ++a) l.push_back(a);
    return l;
  }();
  return list;
}

int candidate_count() { return first_memory + static_cast<int>(memory_candidates().size()); }

uint8_t byte_at(const machine_view& v, unsigned address) {
  if (address >= 0x8000 && address < 0xA000) return v.vram[address - 0x8000];
  if (address >= 0xC000 && address < 0xE000) return v.wram[address - 0xC000];
  if (address >= 0xFE00 && address < 0xFEA0) return v.oam[address - 0xFE00];
  if (address >= 0xFF00) return v.io[address - 0xFF00];
  // Addresses that a view does not hold, such as ROM and cartridge RAM, read as 0xFF, so they
  // compare equal in any two views.
  return 0xFF;
}

// The map a match hashes cells of: the one LCDC selects for the background.
const uint8_t* selected_map(const machine_view& v) {
  return v.vram.data() + ((v.io[0x40] & 0x08) ? 0x1C00 : 0x1800);
}

bool same_candidate(const machine_view& a, const machine_view& b, int id) {
  if (id < first_cell)
    return std::memcmp(&a.vram[tile_bytes * id], &b.vram[tile_bytes * id], tile_bytes) == 0;
  // Each view uses the map its own LCDC selects. Two views with different maps selected are
  // therefore the same here when the cells at this position hold the same byte.
  if (id < first_memory) return selected_map(a)[id - first_cell] == selected_map(b)[id - first_cell];
  const unsigned address = memory_candidates()[id - first_memory];
  return byte_at(a, address) == byte_at(b, address);
}

std::string hex(unsigned value, int digits) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%0*X", digits, value);
  return s;
}

// Runs of consecutive numbers as (first, last).
template <typename Emit>
void for_each_run(const std::vector<unsigned>& sorted, Emit emit) {
  // Needs ascending numbers without duplicates: 3, 4, 5, 9 is passed on as (3, 5) and (9, 9). An
  // empty list emits nothing.
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i;
    while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
    emit(sorted[i], sorted[j]);
    i = j + 1;
  }
}

// The CRC a match computes over the selection for the view: tiles ascending, then the cells of
// the selected map row by row, then the memory bytes ascending.
uint32_t selection_crc(const machine_view& v, const std::vector<unsigned>& tiles,
                       const std::vector<unsigned>& cells, const std::vector<unsigned>& memory) {
  // Each call starts from the result of the one before, so the order of the items is part of the
  // value. The callers pass sorted lists, and an empty selection gives 0 for every view.
  uint32_t crc = 0;
  for (unsigned t : tiles) crc = crc32(crc, &v.vram[tile_bytes * t], tile_bytes);
  for (unsigned c : cells) crc = crc32(crc, &selected_map(v)[c], 1);
  for (unsigned a : memory) {
    const uint8_t b = byte_at(v, a);
    crc = crc32(crc, &b, 1);
  }
  return crc;
}

std::string range_text(const frame_range& r) {
  return std::to_string(r.first) + "-" + std::to_string(r.last);
}

}  // namespace

void machine_view::take(const uint8_t* v, const uint8_t* w, const uint8_t* o, const uint8_t* i) {
  // The sizes come from the arrays, so the sources must hold at least 8 KiB of video RAM, 8 KiB of
  // work RAM, 160 bytes and 256 bytes.
  std::memcpy(vram.data(), v, vram.size());
  std::memcpy(wram.data(), w, wram.size());
  std::memcpy(oam.data(), o, oam.size());
  std::memcpy(io.data(), i, io.size());
}

// Appends to the list as it goes, so after a failure the items before the bad one are still in it.
// A null text is treated as an empty one, and that fails as one empty item.
bool parse_frame_ranges(const char* text, std::vector<frame_range>* ranges) {
  std::string all(text ? text : "");
  size_t start = 0;
  // The end position itself is allowed, so that a trailing comma yields an empty item and is
  // rejected instead of being ignored.
  while (start <= all.size()) {
    const size_t comma = all.find(',', start);
    const std::string item =
        all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    char* end = nullptr;
    frame_range r{-1, -1};
    const char* s = item.c_str();
    // Asking for a digit here and after the dash keeps out the leading spaces and signs that
    // strtol would accept.
    if (*s >= '0' && *s <= '9') {
      r.first = std::strtol(s, &end, 10);
      if (*end == '-' && end[1] >= '0' && end[1] <= '9') {
        r.last = std::strtol(end + 1, &end, 10);
      } else {
        // A null end marks the item as malformed, for example a single number without a dash.
        end = nullptr;
      }
    }
    // Ranges may touch but not share a frame: 10-20,21-30 passes, while 10-20,20-30 fails. vblank
    // and frame_end rely on this when they stop at the first range that holds the frame.
    const bool ok = end && *end == '\0' && r.first >= 1 && r.last >= r.first &&
                    (ranges->empty() || r.first > ranges->back().last);
    if (!ok) {
      std::fprintf(stderr,
                   "marvelo-headless: bad --screens item \"%s\" (FIRST-LAST frames from 1, in "
                   "order, not overlapping)\n",
                   item.c_str());
      return false;
    }
    ranges->push_back(r);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return !ranges->empty();
}

// The flags and counts get one entry per candidate here, and the later loops index them by id
// without a check.
screen_ranges::screen_ranges(std::vector<frame_range> ranges) {
  for (const frame_range& r : ranges) {
    screen& s = screens_.emplace_back();
    s.frames = r;
    s.changed.assign(static_cast<size_t>(candidate_count()), false);
  }
  changes_.assign(static_cast<size_t>(candidate_count()), 0);
}

// Does two separate things with the view: it counts changes since the V-blank before, inside or
// outside the ranges, and then updates the range that holds the frame, if there is one.
void screen_ranges::vblank(long frame, const machine_view& view) {
  const int count = candidate_count();
  if (previous_) {
    for (int id = 0; id < count; ++id)
      if (!same_candidate(*previous_, view, id)) ++changes_[id];
    *previous_ = view;
  } else {
    previous_ = std::make_unique<machine_view>(view);
  }
  for (screen& s : screens_) {
    if (frame < s.frames.first || frame > s.frames.last) continue;
    // The first V-blank of a range only stores the reference view; there is nothing to compare it
    // with yet.
    if (!s.seen) {
      s.first = std::make_unique<machine_view>(view);
      s.seen = true;
      return;
    }
    // Compares with the range's first view and not with the previous one. A flag is never cleared,
    // so a byte that goes from 5 to 6 and back to 5 still counts as changed.
    for (int id = 0; id < count; ++id)
      if (!s.changed[id] && !same_candidate(*s.first, view, id)) s.changed[id] = true;
    return;
  }
}

void screen_ranges::frame_end(long frame, const uint8_t* vram, const uint8_t* oam,
                              const uint8_t* io, const frame_lines* lines) {
  for (screen& s : screens_) {
    if (frame < s.frames.first || frame > s.frames.last) continue;
    const screen_tiles shown =
        lines ? visible_tiles_by_line(vram, oam, *lines) : visible_tiles(vram, oam, io);
    for (const tile_cell& c : shown.background) s.layers[0][c.tile] = true;
    for (const tile_cell& c : shown.window) s.layers[1][c.tile] = true;
    for (const sprite_cell& c : shown.sprites) {
      s.layers[2][c.tile] = true;
      // The second tile of a tall sprite. The listed number is the even upper one, at most 254, so
      // adding one stays inside the bitset.
      if (c.height == 16) s.layers[2][c.tile + 1] = true;
    }
    return;
  }
}

int screen_ranges::write(const char* path, const std::string& about, FILE* report) const {
  // The ranges with a V-blank; candidates constant inside every one of them.
  std::vector<const screen*> seen;
  for (const screen& s : screens_)
    if (s.seen) seen.push_back(&s);
  const int count = candidate_count();
  // Constant means unchanged within every range seen; the value may well differ from one range to
  // another, and that difference is what tells them apart.
  std::vector<bool> constant(static_cast<size_t>(count), true);
  for (const screen* s : seen)
    for (int id = 0; id < count; ++id)
      if (s->changed[id]) constant[id] = false;

  // Pairs of ranges still to tell apart; one candidate at a time, the one that tells the most
  // of them apart; on a tie the one that changed least often over the run, then the earliest
  // (tiles, map cells, registers, high RAM, sprites, work RAM).
  std::vector<std::pair<size_t, size_t>> confused;
  for (size_t i = 0; i < seen.size(); ++i)
    for (size_t j = i + 1; j < seen.size(); ++j) confused.emplace_back(i, j);
  std::vector<int> chosen;
  // With three ranges, a byte reading 1, 1, 2 splits two of the three pairs and one reading 1, 2,
  // 3 splits all three, so the second is taken and the loop is done. Every pick removes at least
  // one pair, so the loop ends: either no pair is left or no constant candidate splits the rest.
  for (;;) {
    int best = -1;
    size_t best_split = 0;
    for (int id = 0; id < count && !confused.empty(); ++id) {
      if (!constant[id]) continue;
      size_t split = 0;
      for (const auto& [a, b] : confused)
        split += !same_candidate(*seen[a]->first, *seen[b]->first, id);
      // The test split > 0 also guards the index: an equal split above zero means that best has
      // already been set, so changes_[-1] is never read. The strict comparison leaves a full tie
      // with the lower id.
      if (split > best_split || (split == best_split && split > 0 && changes_[id] < changes_[best]))
        best = id, best_split = split;
    }
    if (best < 0) break;
    chosen.push_back(best);
    // Pairs still in the list when the loop ends are the ones reported below as impossible to tell
    // apart.
    std::erase_if(confused, [&](const auto& pair) {
      return !same_candidate(*seen[pair.first]->first, *seen[pair.second]->first, best);
    });
  }
  // One screen has nothing to be told apart from, but its section must still run: hash the
  // constant tiles it shows (or, if none, every constant tile).
  if (chosen.empty() && seen.size() == 1) {
    std::bitset<384> shown;
    for (const std::bitset<384>& layer : seen[0]->layers) shown |= layer;
    // The first pass takes the constant tiles that some layer shows, and the second runs only if
    // that found none. Tile ids come first in the id space, so t serves as both tile number and
    // candidate id.
    for (int pass = 0; pass < 2 && chosen.empty(); ++pass)
      for (int t = 0; t < tile_count; ++t)
        if (constant[t] && (pass == 1 || shown[t])) chosen.push_back(t);
  }
  std::vector<unsigned> tiles, cells, memory;
  for (int id : chosen) {
    if (id < first_cell) {
      tiles.push_back(static_cast<unsigned>(id));
    } else if (id < first_memory) {
      cells.push_back(static_cast<unsigned>(id - first_cell));
    } else {
      memory.push_back(memory_candidates()[id - first_memory]);
    }
  }
  // The picks come in order of usefulness, but the run output and the CRC both need ascending
  // numbers.
  std::sort(tiles.begin(), tiles.end());
  std::sort(cells.begin(), cells.end());
  std::sort(memory.begin(), memory.end());

  FILE* out = std::fopen(path, "w");
  if (!out) return 0;
  std::fprintf(out,
               "# Starter colour script, written by marvelo-headless --script-skeleton --screens\n"
               "# after %s.\n"
               "# Each frame range given is one screen. The selection below stays constant inside\n"
               "# every range and differs between them; matchonvblank looks at it again at every\n"
               "# V-blank, so screens that keep the LCD on are told apart too. Frames between the\n"
               "# ranges (fades, slides) may give other CRCs: they run [default].\n\n",
               about.c_str());
  for (const screen& s : screens_)
    if (!s.seen)
      std::fprintf(out, "# frames %s: no V-blank (the LCD was off), not a screen here\n",
                   range_text(s.frames).c_str());
  for (const auto& [a, b] : confused) {
    const std::string line = "frames " + range_text(seen[a]->frames) + " and " +
                             range_text(seen[b]->frames) +
                             " cannot be told apart: every tile, map cell and memory byte that "
                             "stays constant in both is the same in both";
    std::fprintf(out, "# %s\n", line.c_str());
    if (report) std::fprintf(report, "marvelo-headless: %s\n", line.c_str());
  }
  std::fprintf(out, "init:\n    matchonvblank = true\n");
  for_each_run(tiles, [&](unsigned first, unsigned last) {
    if (first == last) {
      std::fprintf(out, "    addtilecrc %u\n", first);
    } else {
      std::fprintf(out, "    addtilecrc %u, %u\n", first, last);
    }
  });
  // Cells as runs within a map row.
  for (size_t i = 0; i < cells.size();) {
    // A run also stops at the end of a map row: cells 31 and 32 are consecutive numbers but lie at
    // column 31 of row 0 and column 0 of row 1. Cell 70 is written as column 6, row 2.
    size_t j = i;
    while (j + 1 < cells.size() && cells[j + 1] == cells[j] + 1 && cells[j + 1] % 32 != 0) ++j;
    std::fprintf(out, "    addmapcrc %u, %u, %u, %u\n", cells[i] % 32, cells[i] / 32,
                 cells[j] % 32, cells[j] / 32);
    i = j + 1;
  }
  for_each_run(memory, [&](unsigned first, unsigned last) {
    const char* name = "";
    // Only a single address gets its register name. SCY and SCX chosen together become the run
    // 0xFF42, 0xFF43 without one.
    for (const io_name& r : stable_registers)
      if (first == last && r.address == first) name = r.name;
    if (first == last) {
      std::fprintf(out, "    addmemcrc %s%s%s\n", hex(first, 4).c_str(), *name ? "  # " : "",
                   name);
    } else {
      std::fprintf(out, "    addmemcrc %s, %s\n", hex(first, 4).c_str(), hex(last, 4).c_str());
    }
  });
  std::fprintf(out, "    setpalette 0, %s\n    end\n\n", greys);

  std::vector<uint32_t> written;
  for (size_t i = 0; i < seen.size(); ++i) {
    const uint32_t crc = selection_crc(*seen[i]->first, tiles, cells, memory);
    // Ranges that could not be told apart have the same CRC. They share one section, since a
    // second one under the same name could not be distinguished from it.
    if (std::find(written.begin(), written.end(), crc) != written.end()) continue;
    written.push_back(crc);
    std::array<std::bitset<384>, 3> layers;
    std::string frames;
    // Starting at i is enough: had an earlier range this CRC, the section would already be
    // written. The frames and layers of all ranges with the CRC are merged.
    for (size_t j = i; j < seen.size(); ++j) {
      if (selection_crc(*seen[j]->first, tiles, cells, memory) != crc) continue;
      frames += (frames.empty() ? "" : ", ") + range_text(seen[j]->frames);
      for (int l = 0; l < 3; ++l) layers[l] |= seen[j]->layers[l];
    }
    std::fprintf(out, "[%08x]:                           # frames %s\n", crc, frames.c_str());
    std::fprintf(
        out,
        "    # palettes: 0 for the tiles not named below, 1 background, 2 window, 3 sprites\n");
    for (int p = 0; p < 4; ++p) std::fprintf(out, "    setpalette %d, %s\n", p, greys);
    std::bitset<384> named;
    for (int l = 0; l < 3; ++l) {
      // A tile gets one rule, from the first layer that shows it. A tile seen in both background
      // and sprites is listed with palette 1 and left out of the sprite rules.
      const std::bitset<384> shown = layers[l] & ~named;
      if (shown.none()) continue;
      std::fprintf(out, "    # %s tiles%s\n", layer_names[l],
                   l == 0 ? "" : " (tiles an earlier layer shows too stay with it)");
      std::vector<unsigned> list;
      for (unsigned t = 0; t < 384; ++t)
        if (shown[t]) list.push_back(t);
      for_each_run(list, [&](unsigned first, unsigned last) {
        std::fprintf(out, "    addtilerule %u, %u, %d\n", first, last, l + 1);
      });
      named |= shown;
    }
    std::fprintf(out, "    end\n\n");
  }
  std::fprintf(out,
               "[default]:                           # frames between the screens, and any other\n"
               "    setpalette 0, %s\n    end\n",
               greys);
  // Buffered text may reach the disk only on closing, so a failure there counts as a failed write.
  return std::fclose(out) == 0 ? 1 : 0;
}

void print_view_differences(FILE* out, long frame_a, const machine_view& a, long frame_b,
                            const machine_view& b) {
  std::fprintf(out, "diff frames %ld and %ld\n", frame_a, frame_b);
  std::vector<unsigned> tiles;
  for (unsigned t = 0; t < tile_count; ++t)
    if (std::memcmp(&a.vram[tile_bytes * t], &b.vram[tile_bytes * t], tile_bytes) != 0)
      tiles.push_back(t);
  std::fprintf(out, "tiles:");
  if (tiles.empty()) std::fprintf(out, " none");
  for_each_run(tiles, [&](unsigned first, unsigned last) {
    if (first == last) {
      std::fprintf(out, " %u", first);
    } else {
      std::fprintf(out, " %u-%u", first, last);
    }
  });
  std::fprintf(out, "\n");
  // Both maps are compared, whichever one LCDC selects, unlike the matching above.
  for (const unsigned map : {0x1800u, 0x1C00u}) {
    std::fprintf(out, "map %s cells (column-column,row):", hex(0x8000 + map, 4).c_str());
    bool any = false;
    for (unsigned y = 0; y < 32; ++y) {
      // Collected row by row, so a run never crosses into the next row. A single differing cell
      // also prints as a run, such as 5-5,3.
      std::vector<unsigned> columns;
      for (unsigned x = 0; x < 32; ++x)
        if (a.vram[map + 32 * y + x] != b.vram[map + 32 * y + x]) columns.push_back(x);
      for_each_run(columns, [&](unsigned first, unsigned last) {
        std::fprintf(out, " %u-%u,%u", first, last, y);
        any = true;
      });
    }
    std::fprintf(out, any ? "\n" : " none\n");
  }
  std::fprintf(out, "registers:");
  bool any = false;
  // Serves only to label the output with names that stable_registers leaves out. A register in
  // neither list prints with its address alone.
  static constexpr std::array<io_name, 12> changing = {{
      {0xFF00, "P1"},
      {0xFF01, "SB"},
      {0xFF02, "SC"},
      {0xFF04, "DIV"},
      {0xFF05, "TIMA"},
      {0xFF0F, "IF"},
      {0xFF41, "STAT"},
      {0xFF44, "LY"},
      {0xFF46, "DMA"},
      {0xFF26, "NR52"},
      {0xFF24, "NR50"},
      {0xFF25, "NR51"},
  }};
  // Stops before high RAM, whose differences are not printed; IE at 0xFFFF lies beyond it and is
  // compared separately below.
  for (unsigned address = 0xFF00; address < 0xFF80; ++address) {
    const uint8_t x = a.io[address - 0xFF00], y = b.io[address - 0xFF00];
    if (x == y) continue;
    const char* name = nullptr;
    for (const io_name& r : stable_registers)
      if (r.address == address) name = r.name;
    for (const io_name& r : changing)
      if (r.address == address) name = r.name;
    std::fprintf(out, " %s%s%s=%02X->%02X", name ? name : "", name ? "/" : "",
                 hex(address, 4).c_str(), x, y);
    any = true;
  }
  if (a.io[0xFF] != b.io[0xFF]) {
    std::fprintf(out, " IE/0xFFFF=%02X->%02X", a.io[0xFF], b.io[0xFF]);
    any = true;
  }
  std::fprintf(out, any ? "\n" : " none\n");
}
