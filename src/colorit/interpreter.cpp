#include "colorit/interpreter.hpp"

#include <array>
#include <climits>
#include <cstring>

#include "colorit/colorit.hpp"
#include "colorit/commands.hpp"
#include "colorit/label_index.hpp"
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

constexpr std::array<Command, 10> command_table = {{
    {"addtilecrc", ColorIt_cmdAddTileCrc},
    {"setpalette", ColorIt_cmdSetPalette},
    {"addtilerule", ColorIt_cmdAddTileRule},
    {"settilesetdata", ColorIt_cmdSetTilesetData},
    {"settile", ColorIt_cmdSetTile},
    {"autoshowvramcrc", ColorIt_cmdAutoShowVramCrc},
    {"msgbox", ColorIt_cmdMsgBox},
    {"matchonvblank", ColorIt_cmdMatchOnVblank},
    {"addmapcrc", ColorIt_cmdAddMapCrc},
    {"addmemcrc", ColorIt_cmdAddMemCrc},
}};

FILE* scriptFile = nullptr;
std::array<char, 4096> scriptPath{};  // of the open script, for messages
std::array<long, call_stack_depth> callStack{};
int callDepth = 0;

// The labels of the open script, built once when it is opened.
ColorIt_LabelIndex labelIndex;

int findLabel(const char* label, bool report) {
  ColorIt_lexResetPosition();
  ColorIt_LabelPlace place{};
  const bool found = labelIndex.find(scriptFile, label, &place);
  if (found) {
    fseek(scriptFile, place.next_line, SEEK_SET);
    ColorIt_lexSetNextLine(place.line + 1);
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
  labelIndex.build(scriptFile);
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
  // A long word is cut: the position already shows where it is.
  char message[96];
  std::snprintf(message, sizeof message, "unknown instruction '%.40s%s'", command.text,
                std::strlen(command.text) > 40 ? "..." : "");
  errorTok(command, message);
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
  // The error line tells where; this one tells what was lost.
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

const char* ColorIt_scriptName() { return scriptFile ? scriptPath.data() : nullptr; }

int ColorIt_scriptHasLabel(const char* label) {
  if (!scriptFile || !label) return 0;
  const int found = findLabel(label, false);
  ColorIt_lexBegin(scriptFile);
  return found;
}
