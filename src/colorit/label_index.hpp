#pragma once
// The labels a script defines, indexed once so that a jump costs a binary search and not a
// scan of the file. A line defines every text that, after its leading blanks, ends at one of
// its colons (its capitals folded): "a:b:" defines both a and a:b. A long line is one line.
#include <cstdint>
#include <cstdio>
#include <vector>

struct ColorIt_LabelPlace {
  long line_start;  // file offset of the line's first byte
  long next_line;   // file offset of the line after it
  int line;         // 0-based line number
};

class ColorIt_LabelIndex {
 public:
  // Reads the whole file from its start; leaves the file position at its start.
  void build(FILE* file);
  void clear();
  // The first line defining the label, checked against the file's text; false when none does.
  // Moves the file position.
  bool find(FILE* file, const char* label, ColorIt_LabelPlace* place) const;

 private:
  struct Entry {
    uint64_t hash;
    ColorIt_LabelPlace place;
  };
  std::vector<Entry> entries_;  // sorted by hash; the first line of each hash only
};

// 64-bit FNV-1a over a label's text, the hash the index keeps.
uint64_t ColorIt_labelHash(const char* text, size_t length);
