#pragma once
// Screens given as frame ranges (--screens A-B,C-D,...): what the matching could hash is
// recorded at every V-blank inside each range, and a starter script is written whose selection
// of tiles, map cells and memory bytes stays constant inside every range and differs between
// them. Also the differences between two frames (--diff-frames).
#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "headless/screen_tiles.hpp"

// What a match at V-blank can see: video RAM, work RAM, the sprite table and 0xFF00-0xFFFF.
struct machine_view {
  std::array<uint8_t, 0x2000> vram;
  std::array<uint8_t, 0x2000> wram;
  std::array<uint8_t, 160> oam;
  std::array<uint8_t, 256> io;
  void take(const uint8_t* vram, const uint8_t* wram, const uint8_t* oam, const uint8_t* io);
};

struct frame_range {
  long first, last;  // frame numbers as --sections prints them, first <= last
};

// Parses "A-B,C-D,..." (ranges in order, not overlapping); on failure names the bad item.
bool parse_frame_ranges(const char* text, std::vector<frame_range>* ranges);

class screen_ranges {
 public:
  explicit screen_ranges(std::vector<frame_range> ranges);
  // At every V-blank, with the frame it belongs to.
  void vblank(long frame, const machine_view& view);
  // At every frame end, for the tiles each layer shows (by the registers of each line when
  // they were recorded).
  void frame_end(long frame, const uint8_t* vram, const uint8_t* oam, const uint8_t* io,
                 const frame_lines* lines = nullptr);
  // Writes the script; the ranges that cannot be told apart are also listed on `report`.
  // 1 on success, 0 when the file cannot be written.
  int write(const char* path, const std::string& about, FILE* report) const;

 private:
  struct screen {
    frame_range frames;
    bool seen = false;
    std::unique_ptr<machine_view> first;  // at the range's first V-blank
    std::vector<bool> changed;            // per candidate, over the range's V-blanks
    std::array<std::bitset<384>, 3> layers;
  };
  std::vector<screen> screens_;
  // Per candidate, how often it changed from one V-blank to the next over the whole run: of
  // two that tell as many screens apart, the steadier one gives fewer matches in between.
  std::vector<uint32_t> changes_;
  std::unique_ptr<machine_view> previous_;
};

// The tiles, map cells (both maps) and I/O registers that differ between two views, one line
// per kind, as written to `out`.
void print_view_differences(FILE* out, long frame_a, const machine_view& a, long frame_b,
                            const machine_view& b);
