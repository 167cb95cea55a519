#include "colorit/interpreter.hpp"

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "colorit/colorit.hpp"
#include "colorit/commands.hpp"
#include "colorit/script.hpp"
#include "dbg/dbg.hpp"
#include "save/atomic_file.hpp"

namespace {

constexpr int call_stack_depth = 32;
// The language has no conditions, so a run that jumps this often is looping for ever.
constexpr int max_jumps_per_run = 1000;

struct Command {
  const char* name;
  int (*handler)();
};

constexpr std::array<Command, 9> command_table = {{
    {"addtilecrc", ColorIt_cmdAddTileCrc},
    {"setpalette", ColorIt_cmdSetPalette},
    {"addtilerule", ColorIt_cmdAddTileRule},
    {"settilesetdata", ColorIt_cmdSetTilesetData},
    {"settile", ColorIt_cmdSetTile},
    {"autoshowvramcrc", ColorIt_cmdAutoShowVramCrc},
    {"msgbox", ColorIt_cmdMsgBox},
    {"matchonvblank", ColorIt_cmdMatchOnVblank},
    {"addmapcrc", ColorIt_cmdAddMapCrc},
}};

FILE* scriptFile = nullptr;
std::array<char, 4096> scriptPath{};  // of the open script, for messages
std::array<long, call_stack_depth> callStack{};
int callDepth = 0;

// Where a label's line ends: the file offset of the next line and the count of line pieces up
// to and including the label's.
struct LabelPlace {
  long offset;
  int pieces;
};
// The labels of the open script, built once when it is opened, so a jump costs a look-up and
// not a scan of the file. The key is a line piece's text after its leading blanks and before
// its first colon, capitals folded; the first piece with a key keeps it.
std::unordered_map<std::string, LabelPlace> labelIndex;

// Reads one piece of a line: up to and including the line feed, at most 1023 bytes.
// Returns the piece length (0 at the end of the file); ends_line tells whether it holds the
// line feed.
int readLinePiece(char (&piece)[script_text_size], bool& ends_line) {
  int length = 0;
  ends_line = false;
  while (length < script_text_size - 1) {
    const int c = getc_unlocked(scriptFile);
    if (c == EOF) break;
    piece[length++] = static_cast<char>(c);
    if (c == '\n') {
      ends_line = true;
      break;
    }
  }
  piece[length] = '\0';
  return length;
}

void skipRestOfLine() {
  int c;
  do c = getc_unlocked(scriptFile);
  while (c != EOF && c != '\n');
}

// The index key of a line piece; false when the piece has no colon and so defines no label.
bool labelKey(const char* line, int length, std::string* key) {
  int i = 0;
  while (i < length && (line[i] == ' ' || line[i] == '\t')) ++i;
  const int start = i;
  while (i < length && line[i] != ':') ++i;
  if (i == length) return false;
  key->assign(line + start, static_cast<size_t>(i - start));
  for (char& c : *key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return true;
}

void buildLabelIndex() {
  labelIndex.clear();
  char piece[script_text_size];
  int pieces = 0;
  std::string key;
  // Labels in the pieces of a long line get the offset of the line's end once it is read; the
  // pieces after them still count and may define labels of their own.
  std::vector<LabelPlace*> waiting;
  for (;;) {
    bool ends_line = false;
    const int length = readLinePiece(piece, ends_line);
    if (length > 0 && pieces < INT_MAX - 1) ++pieces;
    if (length > 0 && labelKey(piece, length, &key)) {
      const auto [place, added] = labelIndex.try_emplace(key, LabelPlace{-1, pieces});
      if (added) waiting.push_back(&place->second);
    }
    if (ends_line || length == 0) {
      const long line_end = ftell(scriptFile);
      for (LabelPlace* place : waiting) place->offset = line_end;
      waiting.clear();
    }
    if (length == 0) break;
  }
  rewind(scriptFile);
}

// A label holding a colon can only match in the middle of a key, so it is looked for line by
// line, as every label once was.
bool scanForLabel(const char* label) {
  rewind(scriptFile);
  char piece[script_text_size];
  int pieces = 0;
  for (;;) {
    bool ends_line = false;
    const int length = readLinePiece(piece, ends_line);
    if (length == 0) return false;
    if (pieces < INT_MAX - 1) ++pieces;
    if (ColorIt_definesLabel(piece, length, label)) {
      if (!ends_line) skipRestOfLine();
      ColorIt_lexSetNextLine(pieces);
      return true;
    }
  }
}

int findLabel(const char* label, bool report) {
  ColorIt_lexResetPosition();
  bool found = false;
  if (std::strchr(label, ':')) {
    found = scanForLabel(label);
  } else if (const auto place = labelIndex.find(label); place != labelIndex.end()) {
    fseek(scriptFile, place->second.offset, SEEK_SET);
    ColorIt_lexSetNextLine(place->second.pieces);
    found = true;
  } else {
    fseek(scriptFile, 0, SEEK_END);  // where a scan that found nothing would have stopped
  }
  if (found) {
    ColorIt_lexSetEndOfLine();
    return 1;
  }
  if (report) {
    char message[script_text_size];
    std::snprintf(message, sizeof message, "label %s not found", label);
    Token origin{};  // messages about labels point at the top of the file
    errorTok(origin, message);
  }
  return 0;
}

const Token* readTarget() {
  if (const Token* target = readIf(tok_string)) return target;
  return do_read(tok_identifier);
}

// Runs statements from the lookahead on until an end with an empty call stack, the end of
// the file, or the end of the line holding the first error.
int runStatements() {
  int jumps = 0;
  for (;;) {
    if (const Token* word_token = readIf(tok_identifier)) {
      const Token word = *word_token;
      if (ColorIt_lexPeek().kind != tok_colon) {
        const bool is_goto = std::strcmp(word.text, "goto") == 0;
        const bool is_call = std::strcmp(word.text, "call") == 0;
        if (is_goto || is_call) {
          if (const Token* target_token = readTarget()) {
            const Token target = *target_token;
            if (++jumps > max_jumps_per_run) {
              errorTok(target, "too many jumps");
            } else if (is_goto) {
              findLabel(target.text, true);
            } else if (callDepth == call_stack_depth) {
              errorTok(target, "call stack overflow");
            } else {
              callStack[callDepth++] = ftell(scriptFile);
              findLabel(target.text, true);
            }
          }
        } else if (std::strcmp(word.text, "end") == 0) {
          if (callDepth == 0) return 1;
          fseek(scriptFile, callStack[--callDepth], SEEK_SET);
          ColorIt_lexSetEndOfLine();
        } else {
          user_call(word);
        }
      }
    } else if (ColorIt_lexPeek().kind != tok_open_bracket &&
               ColorIt_lexPeek().kind != tok_end_of_line) {
      errorTok(ColorIt_lexPeek(), "only instruction, label or section is allowed here");
    }
    while (ColorIt_lexPeek().kind != tok_end_of_line && ColorIt_lexPeek().kind != tok_end_of_file) {
      readIf(ColorIt_lexPeek().kind);
    }
    readIf(tok_end_of_line);
    if (isError() || ColorIt_lexPeek().kind == tok_end_of_file) return 1;
  }
}

bool openScript(const char* path) {
  ColorIt_closeScript();
  scriptFile = ColorIt_openScriptFile(path);
  std::snprintf(scriptPath.data(), scriptPath.size(), "%s", path);
  if (!scriptFile) return false;
  buildLabelIndex();
  return true;
}

}  // namespace

bool ColorIt_definesLabel(const char* line, int length, const char* label) {
  int i = 0;
  while (i < length && (line[i] == ' ' || line[i] == '\t')) ++i;
  for (; *label; ++label, ++i) {
    if (i >= length) return false;
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *label) return false;
  }
  return i < length && line[i] == ':';
}

// A FIFO would wait for a writer and a directory has no lines to give: only a regular file is
// a script.
FILE* ColorIt_openScriptFile(const char* path) { return save_open_regular_file(path); }

int user_call(const Token& word) {
  Token command = word;
  if (std::strcmp(command.text, "colorit") == 0) {
    do_read(tok_dot);
    const Token* name = do_read(tok_identifier);
    if (!name) return 0;
    command = *name;
  }
  for (const Command& entry : command_table) {
    if (std::strcmp(command.text, entry.name) == 0) return entry.handler();
  }
  errorTok(command, "unkown instruction");
  return 0;
}

namespace {
int runScript(const char* path, const char* label) {
  std::fprintf(dbg_out(), "Filename: \"%s\", label=\"%s\".\n", path ? path : "(null)",
               label ? label : "(null)");
  if (path) {
    if (!openScript(path)) return 0;
  } else {
    if (!scriptFile) return 0;
    rewind(scriptFile);
  }
  ColorIt_lexBegin(scriptFile);
  ColorIt_lexResetErrors();
  callDepth = 0;
  if (label && !findLabel(label, false)) return 0;
  const int result = runStatements();
  // The error line names neither the file nor what was lost.
  if (isError())
    std::fprintf(dbg_out(),
                 "The run from %s stopped after the line of its first error; the lines after it "
                 "did not run (marvelo-headless --check-script %s lists every problem).\n",
                 label ? label : "the top", scriptPath.data());
  return result;
}
}  // namespace

int ColorIt_execScript(const char* path, const char* label) {
  const int result = runScript(path, label);
  // A msgbox text without a line end reaches the console now, not with some later line.
  dbg_flush();
  return result;
}

void ColorIt_closeScript() {
  if (scriptFile) std::fclose(scriptFile);
  scriptFile = nullptr;
  labelIndex.clear();
  ColorIt_lexBegin(nullptr);
}

int ColorIt_scriptIsOpen() { return scriptFile != nullptr; }

int ColorIt_scriptHasLabel(const char* label) {
  if (!scriptFile || !label) return 0;
  const int found = findLabel(label, false);
  ColorIt_lexBegin(scriptFile);
  return found;
}
