#include "colorit/lexer.hpp"

#include <array>
#include <climits>
#include <cstring>
#include <utility>

#include "colorit/colorit.hpp"

namespace {

constexpr int max_text_length = script_text_size - 1;

constexpr std::array<const char*, token_kind_count> kind_names = {
    "identifier", "number", "string", "dot", "comma", "end of line", "end of file",
    "'+'",        "':'",    "'('",    "')'", "'['",   "']'",         "'='",
};

constexpr std::array<std::pair<char, int>, 11> single_chars = {{
    {'.', tok_dot},
    {',', tok_comma},
    {'\n', tok_end_of_line},
    {'\0', tok_end_of_file},
    {'+', tok_plus},
    {':', tok_colon},
    {'(', tok_open_paren},
    {')', tok_close_paren},
    {'[', tok_open_bracket},
    {']', tok_close_bracket},
    {'=', tok_equals},
}};

FILE* source = nullptr;
int next_line = 0;
int next_col = 0;
int last_line = 0;
int last_col = 0;
bool at_end_of_file = false;  // the last read hit the end of the stream (nothing to push back)
int error_count = 0;
ColorIt_DiagnosticSink diagnostic_sink = nullptr;
Token cur_tok{};
Token prev_tok{};

// Counters stop short of INT_MAX so that the 1-based message positions cannot overflow.
void bump(int& counter) {
  if (counter < INT_MAX - 1) ++counter;
}

// A carriage return right before a line feed is read as part of that line end, so scripts
// saved with CR-LF line ends read as LF ones; a lone carriage return stays a character of
// its own (and is invalid).
int readByte() {
  int c = getc_unlocked(source);
  if (c != '\r') return c;
  const int after = getc_unlocked(source);
  if (after == '\n') return after;
  if (after != EOF && fseek(source, -1, SEEK_CUR) != 0) ungetc(after, source);
  return c;
}

void nulError();

char getScriptChar() {
  const int c = source ? readByte() : EOF;
  if (c == EOF) {
    at_end_of_file = true;
    return 0;
  }
  at_end_of_file = false;
  last_line = next_line;
  last_col = next_col;
  bump(next_col);
  if (c == '\n') {
    bump(next_line);
    next_col = 0;
  }
  if (c == '\0') nulError();
  return static_cast<char>(c);
}

char getLowerChar() {
  const char c = getScriptChar();
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

void pushBack(char c) {
  if (at_end_of_file) return;
  ungetc(static_cast<unsigned char>(c), source);
  next_line = last_line;
  next_col = last_col;
}

void raiseError(int line, int col, const char* message) {
  if (diagnostic_sink) {
    diagnostic_sink(line, col, false, message);
  } else if (error_count == 0) {
    ColorIt_ShowError(line, col, message);
  }
  if (error_count < INT_MAX) ++error_count;
}

void scanError(const char* message) { raiseError(last_line + 1, last_col + 1, message); }

// A NUL byte ends the token it is read in, as the end of the file does, but is an error at
// its place: a text script holds none. A byte pushed back and read again is reported once.
int nul_line = -1, nul_col = -1;
void nulError() {
  if (last_line == nul_line && last_col == nul_col) return;
  nul_line = last_line;
  nul_col = last_col;
  scanError("NUL byte in the script (a script is a text file)");
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }
int hexValue(char c) { return isDigit(c) ? c - '0' : c - 'a' + 10; }

// Collects characters accepted by the predicate after the ones already in the token; the
// character that stops the loop is pushed back.
template <typename Accept>
int collect(int length, Accept accept) {
  while (length < max_text_length) {
    const char c = getLowerChar();
    if (!accept(c)) {
      pushBack(c);
      break;
    }
    cur_tok.text[length++] = c;
  }
  cur_tok.text[length] = '\0';
  return length;
}

// Values keep their low 32 bits.
void scanNumber(char first) {
  cur_tok.kind = tok_number;
  uint32_t value = 0;
  if (first == '0') {
    const char c = getLowerChar();
    if (c == 'x') {
      const int length = collect(0, isHexDigit);
      for (int i = 0; i < length; ++i) value = (value << 4) | hexValue(cur_tok.text[i]);
      cur_tok.value = static_cast<int32_t>(value);
      return;
    }
    if (c == 'b') {
      const int length = collect(0, [](char d) { return d == '0' || d == '1'; });
      for (int i = 0; i < length; ++i) value = (value << 1) | (cur_tok.text[i] - '0');
      cur_tok.value = static_cast<int32_t>(value);
      return;
    }
    pushBack(c);
  }
  cur_tok.text[0] = first;
  const int length = collect(1, isDigit);
  for (int i = 0; i < length; ++i) value = value * 10 + (cur_tok.text[i] - '0');
  cur_tok.value = static_cast<int32_t>(value);
}

void scanString() {
  cur_tok.kind = tok_string;
  int length = 0;
  for (;;) {
    const char c = getScriptChar();
    if (c == '"') break;
    if (c == '\n' || c == '\0' || length == max_text_length) {
      scanError("unterminated string");
      break;
    }
    cur_tok.text[length++] = c;
  }
  cur_tok.text[length] = '\0';
}

void scanSingle(char c) {
  for (const auto& [character, kind] : single_chars) {
    if (character == c) {
      cur_tok.kind = kind;
      return;
    }
  }
  scanError("invalid character");
  cur_tok.kind = tok_end_of_file;
}

const Token& nextToken() {
  prev_tok = cur_tok;
  char c = getLowerChar();
  cur_tok.line = last_line;
  while (c == ' ' || c == '\t') c = getLowerChar();
  cur_tok.col = last_col;
  if (c == '#') {
    while (c != '\n' && !at_end_of_file) c = getScriptChar();
    cur_tok.kind = tok_end_of_line;
  } else if (isLetter(c)) {
    cur_tok.kind = tok_identifier;
    cur_tok.text[0] = c;
    collect(1, [](char d) { return isLetter(d) || isDigit(d); });
  } else if (isDigit(c)) {
    scanNumber(c);
  } else if (c == '"') {
    scanString();
  } else {
    scanSingle(c);
  }
  return prev_tok;
}

}  // namespace

const char* tokenKindName(int kind) {
  return (kind >= 0 && kind < token_kind_count) ? kind_names[kind] : "?";
}

const Token* readIf(int kind) {
  if (cur_tok.kind != kind) return nullptr;
  return &nextToken();
}

const Token* do_read(int kind) {
  const Token* token = readIf(kind);
  if (!token) {
    char message[script_text_size];
    std::snprintf(message, sizeof message, "%s expected, not %s", tokenKindName(kind),
                  tokenKindName(cur_tok.kind));
    errorTok(cur_tok, message);
  }
  return token;
}

void errorTok(const Token& token, const char* message) {
  raiseError(token.line + 1, token.col + 1, message);
}

void warnTok(const Token& token, const char* message) {
  if (diagnostic_sink) diagnostic_sink(token.line + 1, token.col + 1, true, message);
}

void ColorIt_lexSetDiagnosticSink(ColorIt_DiagnosticSink sink) { diagnostic_sink = sink; }

int isError() { return error_count; }

void ColorIt_lexBegin(FILE* file) {
  source = file;
  ColorIt_lexResetPosition();
  cur_tok.kind = tok_end_of_line;
}

void ColorIt_lexResetPosition() {
  next_line = next_col = last_line = last_col = 0;
  nul_line = nul_col = -1;
  at_end_of_file = false;
}

void ColorIt_lexResetErrors() { error_count = 0; }

void ColorIt_lexSetNextLine(int line) {
  next_line = line < INT_MAX - 1 ? line : INT_MAX - 1;
  next_col = 0;
}

void ColorIt_lexSetEndOfLine() { cur_tok.kind = tok_end_of_line; }

const Token& ColorIt_lexPeek() { return cur_tok; }
