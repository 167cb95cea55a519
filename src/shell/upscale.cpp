/*
 * Doubles each pixel across and turns every three source rows a, b, c into five: a, the a-b blend,
 * b, the b-c blend, c. Pixels travel in pairs inside one 32-bit word, so a single operation works
 * on two at once.
 */
#include "shell/upscale.hpp"

#include <cstring>

namespace {

constexpr int source_width = 160;
constexpr int destination_width = 320;
constexpr int row_groups = 48;                 // three source rows become five screen rows
constexpr uint32_t halving_mask = 0xF7DEF7DE;  // drops each field's lowest bit of both pixels

// memcpy lets the pair start at an address that is only 16-bit aligned.
uint32_t load_pair(const uint16_t* pixels) {
  uint32_t pair;
  std::memcpy(&pair, pixels, sizeof pair);
  return pair;
}

void store_pair(uint16_t* pixels, uint32_t pair) { std::memcpy(pixels, &pair, sizeof pair); }

uint32_t average(uint32_t a, uint32_t b) {
  // Halving before adding keeps a sum inside its field, at the cost of the lowest bits: two fields
  // of 31 give 15 + 15 = 30.
  return ((a & halving_mask) >> 1) + ((b & halving_mask) >> 1);
}

// Two source pixels (left in the low half) as four screen pixels.
void store_doubled(uint16_t* out, uint32_t pair) {
  // A pair 0xBBBBAAAA is stored as 0xAAAAAAAA, then 0xBBBBBBBB.
  store_pair(out, (pair & 0xFFFF) | (pair << 16));
  store_pair(out + 2, (pair & 0xFFFF0000) | (pair >> 16));
}

}  // namespace

void gb_upscale(uint16_t* destination, const uint16_t* source) {
  for (int g = 0; g < row_groups; ++g) {
    const uint16_t* s0 = source + 3 * g * source_width;
    const uint16_t* s1 = s0 + source_width;
    const uint16_t* s2 = s1 + source_width;
    uint16_t* d = destination + 5 * g * destination_width;
    for (int x = 0; x < source_width; x += 2) {
      const uint32_t a = load_pair(s0 + x), b = load_pair(s1 + x), c = load_pair(s2 + x);
      uint16_t* out = d + 2 * x;
      store_doubled(out, a);
      store_doubled(out + destination_width, average(a, b));
      store_doubled(out + 2 * destination_width, b);
      store_doubled(out + 3 * destination_width, average(b, c));
      store_doubled(out + 4 * destination_width, c);
    }
  }
}
