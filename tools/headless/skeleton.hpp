#pragma once
// Records the screens of a run (one per LCD switch-on) and writes a starter colour script for
// them: a tile selection that tells the screens apart, one section per distinct CRC, each
// grouping the screen's tiles by layer, and a [default].
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "headless/screen_tiles.hpp"

class script_skeleton {
 public:
  // At an LCD switch-on, with the video RAM the tile-set match hashes.
  void switch_on(const uint8_t* vram, long frame);
  // At the end of every frame, with the video RAM, the sprite table, the I/O image and, if
  // recorded, the registers of each line of the frame.
  void frame_end(const uint8_t* vram, const uint8_t* oam, const uint8_t* io,
                 const frame_lines* lines = nullptr);
  // Writes the script; `about` names the run in its heading. 1 on success, 0 on failure.
  int write(const char* path, const std::string& about) const;

 private:
  struct segment {
    std::vector<long> frames;  // the switch-ons that showed these tiles
    std::array<uint8_t, 384 * 16> tiles;
    std::bitset<384> changed;                // tiles whose pattern changed while the LCD was on
    std::array<std::bitset<384>, 3> layers;  // background, window, sprites
  };
  std::vector<segment> segments_;  // one per distinct video RAM at a switch-on, in order
  size_t current_ = 0;             // the one on the screen
};
