#pragma once
// Where the 160x144 picture goes on a screen of any size, by picture mode: stretched over the
// whole screen, the largest 10:9 box (the Game Boy's shape) centred between black bars, or the
// largest whole multiple of 160x144 centred.
#include <cstdint>

#include "shell/input.hpp"

struct screen_box {
  int x, y, w, h;
};

screen_box screen_picture_box(picture_mode mode, int screen_w, int screen_h);

// Draws the picture into the box by nearest pixel; rows of the destination are `pitch` pixels.
void screen_scale_nearest(uint16_t* destination, int pitch, const screen_box& box,
                          const uint16_t* picture);
