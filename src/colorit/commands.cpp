/*
 * Parses the arguments of the script commands and hands the values to the functions that fill the
 * colour tables. user_call() picks a handler once the command word is consumed, so a handler
 * starts with the lookahead on its first argument. The read helpers report a bad value at its
 * token and still return something, so parsing goes on; the table handlers therefore read first,
 * raise their warnings next and ask applies() last, before the single call that changes a table.
 * The state they share is the lexer's lookahead, its error flag and command_check, which turns the
 * same handlers into a checker that changes nothing.
 */
#include "colorit/commands.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "colorit/colorit.hpp"
#include "colorit/lexer.hpp"

namespace {

constexpr unsigned tile_limit = ColorIt_tileCount;  // 384
constexpr unsigned palette_limit = 256;
constexpr unsigned custom_tile_limit = ColorIt_customTileCount;  // 512
constexpr unsigned upper_area_first_tile = 128;                  // "+N" counts from the 0x8800 area
constexpr uint32_t colour_top_byte = 0xFF000000;
// Eight rows of two bytes, the low bit plane first and the high one after it.
constexpr int tile_bytes = 16;

const ColorIt_CommandCheck* command_check = nullptr;

// A statement changes the tables when it parsed without error, and only in a run.
bool applies() { return !isError() && !command_check; }

// The position of the lookahead, for warnings raised after it was consumed.
struct Position {
  // Both count from 0; checkCustomTiles() adds 1 to each for its 1-based callback.
  int line, col;
};
Position here() { return {ColorIt_lexPeek().line, ColorIt_lexPeek().col}; }

void warnAt(Position at, const char* message) {
  Token token;
  token.line = at.line;
  token.col = at.col;
  warnTok(token, message);
}

// A number below the limit, or 0 with a message at the number.
unsigned readBoundedNumber(unsigned limit, const char* message) {
  const Token* number = do_read(tok_number);
  if (!number) return 0;
  // The unsigned cast turns a negative value into a huge one, so the one comparison below rejects
  // both ends of the range.
  const unsigned value = static_cast<uint32_t>(number->value);
  if (value < limit) return value;
  errorTok(*number, message);
  return 0;
}

// Reads "N" or "+N". "+5" is tile 133, "+255" is 383, the last one, and "+256" gives 384 and is
// refused.
unsigned readTileNumber() {
  const bool upper_area = readIf(tok_plus) != nullptr;
  const unsigned offset = upper_area ? upper_area_first_tile : 0;
  const Token* number = do_read(tok_number);
  if (!number) return offset;
  // Widened so that a huge number cannot wrap back into range when 128 is added.
  const uint64_t value = uint64_t{static_cast<uint32_t>(number->value)} + offset;
  if (value < tile_limit) return static_cast<unsigned>(value);
  errorTok(*number, "invalid tile number (0 <= t < 384)");
  return 0;
}

unsigned readPaletteNumber() {
  return readBoundedNumber(palette_limit, "invalid palette number (0 <= p < 256)");
}

unsigned readCustomTile() {
  return readBoundedNumber(custom_tile_limit, "invalid custom tile number (0 <= ct < 512)");
}

uint32_t readComponent() {
  const Token* number = do_read(tok_number);
  if (!number) return 0;
  const auto value = static_cast<uint32_t>(number->value);
  // Too large a component is only a warning, so the statement still runs: 300 is used as 44.
  if (value > 0xFF) {
    char message[96];
    std::snprintf(message, sizeof message,
                  "rgb() component %u is over 255 and is taken modulo 256, as %u", value,
                  value & 0xFF);
    warnTok(*number, message);
  }
  return value & 0xFF;
}

// A colour word 0xFFBBGGRR: a number (its top byte flipped) or rgb(r, g, b).
uint32_t readColour() {
  if (ColorIt_lexPeek().kind != tok_identifier) {
    const Token* number = do_read(tok_number);
    if (!number) return colour_top_byte;
    const auto value = static_cast<uint32_t>(number->value);
    if (value > 0xFFFFFF) {
      char message[96];
      std::snprintf(message, sizeof message,
                    "colour 0x%X is over 0xFFFFFF (a colour is 0xBBGGRR or rgb(r, g, b))", value);
      errorTok(*number, message);
    }
    // A valid number has a clear top byte, so the flip sets it and both forms give the same word:
    // 0x0080FF and rgb(255, 128, 0) each become 0xFF0080FF.
    return value ^ colour_top_byte;
  }
  const Token* word = readIf(tok_identifier);
  if (std::strcmp(word->text, "rgb") != 0) {
    errorTok(*word, "only RGB can be used here");
    return colour_top_byte;
  }
  do_read(tok_open_paren);
  const uint32_t red = readComponent();
  do_read(tok_comma);
  const uint32_t green = readComponent();
  do_read(tok_comma);
  const uint32_t blue = readComponent();
  do_read(tok_close_paren);
  return colour_top_byte | red | (green << 8) | (blue << 16);
}

// "= true", "= false" or "= number"; 1, 0 or the number.
int readSwitch() {
  do_read(tok_equals);
  if (const Token* word = readIf(tok_identifier)) {
    if (std::strcmp(word->text, "true") == 0) return 1;
    if (std::strcmp(word->text, "false") != 0)
      errorTok(*word, "only true or false can be used here");
    return 0;
  }
  const Token* number = do_read(tok_number);
  // A number is passed on as it stands, not reduced to 0 or 1, so "= 2" gives 2.
  return number ? number->value : 0;
}

constexpr unsigned map_limit = ColorIt_mapSize;  // 32 cells each way
constexpr char map_column_message[] = "invalid map column (0 <= x < 32)";
constexpr char map_row_message[] = "invalid map row (0 <= y < 32)";
constexpr char map_reversed_message[] = "reversed map rectangle (x0 <= x1, y0 <= y1)";

// A map column or row with its token, so that a reversed rectangle is reported at its end.
struct MapCoordinate {
  unsigned value = 0;
  Token token{};
};

MapCoordinate readMapCoordinate(const char* message) {
  MapCoordinate coordinate;
  // The token is copied before the read, because reading moves the lookahead past it.
  coordinate.token = ColorIt_lexPeek();
  coordinate.value = readBoundedNumber(map_limit, message);
  return coordinate;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Hexadecimal form: 32 lower-case digits, high half first, bytes 0-15 in order.
bool hexDigitValue(char c, int& value) {
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    // Only a to f are accepted, so 'c' gives 12 while a capital 'C' is refused by the caller as
    // invalid tile data.
    value = c - 'a' + 10;
  } else {
    return false;
  }
  return true;
}

// Pixel form: 64 digits 0-3, rows top to bottom, pixels left (bit 7) to right (bit 0).
// Digit 1 leaves both planes clear, 0 sets the low plane, 2 the high one, 3 both.
bool pixelDigitValue(char c, int& value) {
  if (c < '0' || c > '3') return false;
  value = c - '0';
  return true;
}

// Sets the bits of one pixel. Index 10 is row 1, third pixel from the left: bit 0x20 of bytes 2
// and 3. Bits are only ever set, never cleared, so the tile must start zeroed.
void storePixel(std::array<uint8_t, tile_bytes>& tile, int index, int digit) {
  const int row = index / 8;
  const auto bit = static_cast<uint8_t>(0x80 >> (index % 8));
  if (digit == 0 || digit == 3) tile[2 * row] |= bit;
  if (digit == 2 || digit == 3) tile[2 * row + 1] |= bit;
}

// An even index fills the high half of a byte and an odd one the low half, so "a5" at the start
// gives 0xA5 in byte 0. Like storePixel(), it needs a zeroed tile.
void storeNibble(std::array<uint8_t, tile_bytes>& tile, int index, int digit) {
  tile[index / 2] |= static_cast<uint8_t>(index % 2 == 0 ? digit << 4 : digit);
}

// Decodes the string into the tile; on failure raises the message at the string.
bool decodeTileData(const Token& string, bool pixel_form, std::array<uint8_t, tile_bytes>& tile) {
  const int digits = pixel_form ? 64 : 32;
  const char* text = string.text;
  for (int index = 0; index < digits; ++index) {
    // Remembers blanks just before this digit, because they choose the message when the string
    // ends early: "incomplete" if it stops right after a digit, "invalid" if it stops after
    // blanks.
    bool skipped_blank = false;
    while (isBlank(*text)) {
      ++text;
      skipped_blank = true;
    }
    if (*text == '\0') {
      errorTok(string, skipped_blank ? "invalid in tile data" : "incomplete hex tile data");
      return false;
    }
    int digit = 0;
    if (!(pixel_form ? pixelDigitValue(*text, digit) : hexDigitValue(*text, digit))) {
      errorTok(string, "invalid in tile data");
      return false;
    }
    ++text;
    if (pixel_form) {
      storePixel(tile, index, digit);
    } else {
      storeNibble(tile, index, digit);
    }
  }
  // Reading ends with the last digit needed; whatever follows it in the string is not looked at.
  return true;
}

// The comma before colour number `given` + 1 of setpalette; a line that ends first is a list
// of fewer than four colours, and says so.
bool readColourComma(int given) {
  const int kind = ColorIt_lexPeek().kind;
  if ((kind == tok_end_of_line || kind == tok_end_of_file)) {
    char message[64];
    std::snprintf(message, sizeof message, "setpalette takes four colours, not %d", given);
    errorTok(ColorIt_lexPeek(), message);
    return false;
  }
  return do_read(tok_comma) != nullptr;
}

void warnIfReversed(Position at, unsigned first, unsigned last) {
  // After an error one of the values may be a fallback 0. "addtilecrc 5, 999" yields 5 and 0, and
  // without this test it would also be warned about as a reversed range.
  if (isError() || last >= first) return;
  char message[96];
  std::snprintf(message, sizeof message, "reversed range %u, %u is read as %u, %u", first, last,
                last, first);
  warnAt(at, message);
}

}  // namespace

// Keeps the pointer and makes no copy, so the object must outlive its use here, until null or
// another check replaces it. Both callbacks are called without a null test, so a check has to
// supply both.
void ColorIt_setCommandCheck(const ColorIt_CommandCheck* check) { command_check = check; }

int ColorIt_cmdAddTileCrc() {
  const Position at = here();
  const unsigned first = readTileNumber();
  // A single number is a range of one tile. With two, either order works: "10, 3" draws a warning
  // and adds tiles 3 to 10.
  const unsigned last = readIf(tok_comma) ? readTileNumber() : first;
  warnIfReversed(at, first, last);
  if (!applies()) return 0;
  ColorIt_addTileCrc(std::min(first, last), std::max(first, last));
  return 1;
}

int ColorIt_cmdAddTileRule() {
  const Position at = here();
  const unsigned first = readTileNumber();
  do_read(tok_comma);
  const Position second_at = here();
  // Whether this is the end of a range or the palette is known only once a further comma is seen
  // or not. It is read as a tile number in both cases, so a palette given here may be written "+N"
  // and must be below 384.
  const unsigned second = readTileNumber();
  if (readIf(tok_comma)) {
    const unsigned palette = readPaletteNumber();
    warnIfReversed(at, first, second);
    if (!applies()) return 0;
    ColorIt_addTileRule(std::min(first, second), std::max(first, second),
                        static_cast<int>(palette));
    return 1;
  }
  // The tile limit let values of 256 to 383 through: "addtilerule 5, 300" warns and gives tile 5
  // palette 44.
  if (!isError() && second >= palette_limit) {
    char message[96];
    std::snprintf(message, sizeof message,
                  "palette number %u is over 255: palette %u (its low 8 bits) is used", second,
                  second & 0xFF);
    warnAt(second_at, message);
  }
  if (!applies()) return 0;
  ColorIt_addTileRule(first, first, static_cast<int>(second & 0xFF));
  return 1;
}

// In checking, reports the custom tiles a settile statement maps to and warns when the range
// runs past the last custom tile.
void checkCustomTiles(Position at, unsigned custom, unsigned count) {
  if (!command_check || isError()) return;
  // 510 with a count of 4 ends at 513, two past the last custom tile, 511. This is a warning, not
  // an error, and the callback below still gets the full, uncut range.
  if (custom + count > custom_tile_limit) {
    char message[96];
    std::snprintf(message, sizeof message, "custom tiles %u-%u run past the last one, %u", custom,
                  custom + count - 1, custom_tile_limit - 1);
    warnAt(at, message);
  }
  command_check->custom_tiles_used(at.line + 1, at.col + 1, custom, count);
}

int ColorIt_cmdSetTile() {
  const Position at = here();
  const unsigned first = readTileNumber();
  do_read(tok_comma);
  const Position custom_at = here();
  // In the two-number form this is the custom tile, yet it is read with the tile limit, before the
  // form is known. Custom tiles 384 to 511 therefore need the three-number form, as in "settile 5,
  // 5, 400".
  const unsigned second = readTileNumber();
  if (readIf(tok_comma)) {
    const Position three_at = here();
    const unsigned custom = readCustomTile();
    warnIfReversed(at, first, second);
    // The count includes both ends, so 3 to 10 is 8 tiles. Ordering the ends first keeps the
    // unsigned subtraction from wrapping when the range is reversed.
    checkCustomTiles(three_at, custom, std::max(first, second) - std::min(first, second) + 1);
    if (!applies()) return 0;
    ColorIt_setTile(std::min(first, second), std::max(first, second), static_cast<int>(custom));
    return 1;
  }
  checkCustomTiles(custom_at, second, 1);
  if (!applies()) return 0;
  ColorIt_setTile(first, first, static_cast<int>(second));
  return 1;
}

int ColorIt_cmdSetPalette() {
  const unsigned palette = readPaletteNumber();
  // Left unset until read, so the loop below may break only with an error raised; applies() then
  // keeps the unread entries from reaching ColorIt_setPalette().
  uint32_t colours[4];
  int count = 0;
  for (uint32_t& colour : colours) {
    if (!readColourComma(count)) break;
    colour = readColour();
    ++count;
  }
  // More than four: counted to the end of the line, so the message says how many were given.
  if (count == 4 && ColorIt_lexPeek().kind == tok_comma) {
    // Copied because the loop moves the lookahead on, while the message belongs at the comma after
    // the fourth colour.
    const Token fifth = ColorIt_lexPeek();
    // Each comma adds one to the count, and the tokens up to the next comma are dropped whatever
    // their kind. Six plain numbers after the palette thus report 6.
    while (readIf(tok_comma)) {
      ++count;
      while (ColorIt_lexPeek().kind != tok_comma && ColorIt_lexPeek().kind != tok_end_of_line &&
             ColorIt_lexPeek().kind != tok_end_of_file)
        readIf(ColorIt_lexPeek().kind);
    }
    char message[64];
    std::snprintf(message, sizeof message, "setpalette takes four colours, not %d", count);
    errorTok(fifth, message);
  }
  if (!applies()) return 0;
  ColorIt_setPalette(static_cast<int>(palette), colours);
  return 1;
}

int ColorIt_cmdSetTilesetData() {
  const unsigned custom = readCustomTile();
  // Zeroed here because the decoder only sets bits.
  std::array<uint8_t, tile_bytes> tile{};
  if (!do_read(tok_comma)) return 0;
  bool pixel_form = false;
  if (const Token* form = readIf(tok_identifier)) {
    if (std::strcmp(form->text, "l") != 0) {
      errorTok(*form, "only L can be used here");
      return 0;
    }
    pixel_form = true;
  }
  const Token* string = do_read(tok_string);
  if (!string) return 0;
  if (!decodeTileData(*string, pixel_form, tile)) return 0;
  // A custom tile number out of range has come back as 0 with an error, so without the isError()
  // test tile 0 would be reported as defined.
  if (command_check && !isError()) command_check->custom_tile_defined(custom);
  if (!applies()) return 0;
  ColorIt_setTilesetData(static_cast<int>(custom), tile.data());
  return 1;
}

int ColorIt_cmdAutoShowVramCrc() {
  const int flag = readSwitch();
  if (!applies()) return 0;
  ColorIt_autoShowVramCrc(flag);
  return 1;
}

int ColorIt_cmdMatchOnVblank() {
  const int flag = readSwitch();
  if (!applies()) return 0;
  ColorIt_matchOnVblank(flag);
  return 1;
}

int ColorIt_cmdAddMapCrc() {
  const MapCoordinate x0 = readMapCoordinate(map_column_message);
  do_read(tok_comma);
  const MapCoordinate y0 = readMapCoordinate(map_row_message);
  do_read(tok_comma);
  const MapCoordinate x1 = readMapCoordinate(map_column_message);
  do_read(tok_comma);
  const MapCoordinate y1 = readMapCoordinate(map_row_message);
  // Stops before the order tests, since a refused coordinate reads as 0: with x0 at 5 and x1 at 40
  // they would compare 5 with 0 and add a misleading second message.
  if (isError()) return 0;
  // Unlike a tile range, a reversed rectangle is an error and is not swapped: "5, 2, 3, 9" is
  // refused at the 3.
  if (x0.value > x1.value) errorTok(x1.token, map_reversed_message);
  if (y0.value > y1.value) errorTok(y1.token, map_reversed_message);
  if (!applies()) return 0;
  ColorIt_addMapCrc(x0.value, y0.value, x1.value, y1.value);
  return 1;
}

// An address of the Game Boy's address space in an area that can be hashed, or a message at
// the number.
unsigned readAddress() {
  const Token* number = do_read(tok_number);
  if (!number) return 0;
  const auto value = static_cast<uint32_t>(number->value);
  // Tested first, so the area lookup below is asked only about 16-bit addresses.
  if (value > 0xFFFF) {
    errorTok(*number, "invalid address (0 <= a <= 0xFFFF)");
    return 0;
  }
  if (const char* area = ColorIt_memAreaRefused(value)) {
    char message[200];
    std::snprintf(message, sizeof message,
                  "address 0x%X is in %s, which addmemcrc cannot hash (0x8000-0x9FFF, "
                  "0xC000-0xFE9F, 0xFF00-0xFFFF)",
                  value, area);
    errorTok(*number, message);
    return 0;
  }
  return value;
}

int ColorIt_cmdAddMemCrc() {
  const unsigned first = readAddress();
  unsigned last = first;
  // With one address this is the token after it, and it then serves only the message about too
  // many ranges. With two it is replaced by the second address, where the reversed and crossing
  // messages point.
  Token last_token = ColorIt_lexPeek();
  if (readIf(tok_comma)) {
    last_token = ColorIt_lexPeek();
    last = readAddress();
  }
  // A refused address reads as 0, which would make the tests below report a reversed or crossing
  // range as well.
  if (isError()) return 0;
  if (first > last) errorTok(last_token, "reversed address range (start <= end)");
  if (!isError()) {
    // Every address between the ends must be hashable too, not only the ends.
    for (unsigned a = first; a <= last; ++a) {
      // 0x9FF0 to 0xC010 has two hashable ends but is refused at 0xA000. The scan ends at the
      // first such address, so one message is raised however wide the gap is.
      if (!ColorIt_memAreaRefused(a)) continue;
      char message[200];
      std::snprintf(message, sizeof message,
                    "range 0x%X-0x%X crosses 0x%X, in %s, which addmemcrc cannot hash", first,
                    last, a, ColorIt_memAreaRefused(a));
      errorTok(last_token, message);
      break;
    }
  }
  if (!applies()) return 0;
  // The add itself finds out whether the range fits, so this message arises only in a run. A
  // refused range leaves the earlier ones as they were.
  if (!ColorIt_addMemCrc(first, last)) {
    char message[96];
    std::snprintf(message, sizeof message, "more than %d separate addmemcrc ranges",
                  ColorIt_memRangeCapacity);
    errorTok(last_token, message);
    return 0;
  }
  return 1;
}

int ColorIt_cmdMsgBox() {
  const Token* string = do_read(tok_string);
  // Tests the string and the check directly instead of calling applies(). Anything after the
  // string on the line is skipped by runStatements().
  if (!string || command_check) return 0;
  ColorIt_messageBox(string->text);
  return 1;
}
