#include "colorit/label_index.hpp"

#include <algorithm>
#include <cstring>

#include "colorit/interpreter.hpp"
#include "colorit/lexer.hpp"

namespace {

constexpr uint64_t fnv_offset = 0xcbf29ce484222325ull, fnv_prime = 0x100000001b3ull;
// No label token is longer, so colons past this many bytes after the blanks define nothing
// a script can name.
constexpr long longest_label = script_text_size - 1;

char fold(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Does the line at the file position spell the label, then a colon? The position is then
// somewhere in that line.
bool lineDefines(FILE* file, const char* label) {
  int c = getc_unlocked(file);
  while (c == ' ' || c == '\t') c = getc_unlocked(file);
  for (; *label; ++label, c = getc_unlocked(file))
    if (c == EOF || fold(c) != *label) return false;
  return c == ':';
}

}  // namespace

uint64_t ColorIt_labelHash(const char* text, size_t length) {
  uint64_t hash = fnv_offset;
  for (size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<uint8_t>(text[i])) * fnv_prime;
  return hash;
}

void ColorIt_LabelIndex::clear() {
  entries_.clear();
  entries_.shrink_to_fit();
}

void ColorIt_LabelIndex::build(FILE* file) {
  entries_.clear();
  rewind(file);
  long offset = 0;
  int line = 0;
  // Entries of the current line wait for its end, which gives them their next-line offset.
  size_t line_first_entry = 0;
  long line_start = 0;
  bool in_blanks = true;
  long key_length = 0;  // bytes of the line after its leading blanks
  uint64_t hash = fnv_offset;
  bool hashing = true;  // no NUL seen and not past the longest label
  for (;;) {
    const int c = getc_unlocked(file);
    if (c == EOF || c == '\n') {
      if (c == '\n') ++offset;
      for (size_t i = line_first_entry; i < entries_.size(); ++i)
        entries_[i].place.next_line = offset;
      if (c == EOF) break;
      line_first_entry = entries_.size();
      line_start = offset;
      if (line < INT32_MAX - 1) ++line;
      in_blanks = hashing = true;
      key_length = 0;
      hash = fnv_offset;
      continue;
    }
    ++offset;
    if (in_blanks && (c == ' ' || c == '\t')) continue;
    in_blanks = false;
    if (!hashing) continue;
    if (c == ':') entries_.push_back({hash, {line_start, -1, line}});
    if (c == '\0' || ++key_length > longest_label) {
      hashing = false;
      continue;
    }
    hash = (hash ^ static_cast<uint8_t>(fold(c))) * fnv_prime;
  }
  // Stable, so the first line of each hash stays in front; the others can never be found.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
  entries_.erase(std::unique(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) { return a.hash == b.hash; }),
                 entries_.end());
  entries_.shrink_to_fit();
  rewind(file);
}

bool ColorIt_LabelIndex::find(FILE* file, const char* label, ColorIt_LabelPlace* place) const {
  const uint64_t hash = ColorIt_labelHash(label, std::strlen(label));
  const auto entry = std::lower_bound(entries_.begin(), entries_.end(), hash,
                                      [](const Entry& e, uint64_t h) { return e.hash < h; });
  if (entry == entries_.end() || entry->hash != hash) return false;
  if (fseek(file, entry->place.line_start, SEEK_SET) == 0 && lineDefines(file, label)) {
    *place = entry->place;
    return true;
  }
  // Two texts with one hash: the earliest line that truly defines the label, line by line.
  long line_start = 0;
  for (int line = 0;; ++line) {
    if (fseek(file, line_start, SEEK_SET) != 0) return false;
    const bool defines = lineDefines(file, label);
    if (fseek(file, line_start, SEEK_SET) != 0) return false;
    int c;
    do c = getc_unlocked(file);
    while (c != EOF && c != '\n');
    const long next = ftell(file);
    if (defines) {
      *place = {line_start, next, line};
      return true;
    }
    if (c == EOF) return false;
    line_start = next;
  }
}
