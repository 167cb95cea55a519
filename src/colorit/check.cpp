#include "colorit/check.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "colorit/commands.hpp"
#include "colorit/interpreter.hpp"
#include "colorit/label_index.hpp"
#include "colorit/lexer.hpp"

namespace {

struct Diagnostic {
  int line, col;  // 1-based
  bool warning;
  std::string message;
};

struct CustomTileUse {
  int line, col;
  unsigned first, count;
};

// State of one check; the lexer and the commands report into it through plain callbacks.
struct CheckState {
  std::vector<Diagnostic> diagnostics;
  std::vector<CustomTileUse> custom_uses;
  std::vector<bool> custom_defined = std::vector<bool>(512, false);
  bool statement_has_error = false;
};
CheckState* state = nullptr;

// Only the first error of a statement is kept: the later ones mostly follow from it.
void collect(int line, int col, bool warning, const char* message) {
  if (!warning) {
    if (state->statement_has_error) return;
    state->statement_has_error = true;
  }
  state->diagnostics.push_back({line, col, warning, message});
}

void add(int line, int col, bool warning, const std::string& message) {
  state->diagnostics.push_back({line, col, warning, message});
}

void customTilesUsed(int line, int col, unsigned first, unsigned count) {
  state->custom_uses.push_back({line, col, first, count});
}

void customTileDefined(unsigned custom) {
  if (custom < state->custom_defined.size()) state->custom_defined[custom] = true;
}

constexpr ColorIt_CommandCheck command_check = {customTilesUsed, customTileDefined};

std::vector<std::string> readLines(FILE* file) {
  std::vector<std::string> lines(1);
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += static_cast<char>(c);
    }
  }
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  return lines;
}

// The labels, indexed as a run indexes them, so that a target costs a look-up.
struct Labels {
  FILE* file;
  ColorIt_LabelIndex index;
  bool defines(const char* label) const {
    ColorIt_LabelPlace place{};
    return index.find(file, label, &place);
  }
};

bool isHexText(const std::string& text) {
  return text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

// Label lines as written (folded to lower case): a section whose name no CRC can give, a
// section line without its colon, and a label defined twice (the first one is used).
void checkLabelLines(const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, int>> named;  // (label, line) of every label line
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const int number = static_cast<int>(i) + 1;
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    const int col = static_cast<int>(start) + 1;
    if (line[start] == '[') {
      const size_t close = line.find(']', start);
      if (close == std::string::npos) continue;
      const std::string name = line.substr(start + 1, close - start - 1);
      if (close + 1 >= line.size() || line[close + 1] != ':') {
        add(number, col, true, "section line without a colon right after ']' is not a label");
      } else if (name != "default" && !isHexText(name)) {
        add(number, col, true,
            "section [" + name +
                "] never runs: a section is [default] or eight hexadecimal digits");
      }
    }
    const size_t colon = line.find(':', start);
    if (colon == std::string::npos) continue;
    std::string name = line.substr(start, colon - start);
    if (name.empty() || name.find_first_of(" \t#\"") != std::string::npos) continue;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    named.emplace_back(std::move(name), number);
  }
  // Sorted by name, then line: every entry after the first of its name is a duplicate.
  std::sort(named.begin(), named.end());
  for (size_t i = 1; i < named.size(); ++i) {
    size_t first = i - 1;
    while (i < named.size() && named[i].first == named[first].first) {
      add(named[i].second,
          static_cast<int>(lines[named[i].second - 1].find_first_not_of(" \t")) + 1, true,
          "label " + named[i].first + " is also defined on line " +
              std::to_string(named[first].second) + ", which is the one used");
      ++i;
    }
  }
}

// Walks the statements as a run would, but straight down the file, never jumping.
void checkStatements(FILE* file, const Labels& labels) {
  ColorIt_lexBegin(file);
  ColorIt_lexResetErrors();
  readIf(tok_end_of_line);
  bool reachable = false;     // a label line came after the last end or goto
  bool warned_block = false;  // the unreachable statements after it were already named
  bool any_label = false;
  while (ColorIt_lexPeek().kind != tok_end_of_file || !std::feof(file)) {
    const int line = ColorIt_lexPeek().line;
    if (ColorIt_lexPeek().kind == tok_end_of_file) {
      // An invalid character (or a NUL byte) ended the scan: go on with the next line.
      for (int c; (c = std::fgetc(file)) != EOF && c != '\n';) {
      }
      ColorIt_lexSetNextLine(line + 1);
      ColorIt_lexSetEndOfLine();
      readIf(tok_end_of_line);
      continue;
    }
    state->statement_has_error = false;
    ColorIt_lexResetErrors();
    if (const Token* word_token = readIf(tok_identifier)) {
      const Token word = *word_token;
      if (ColorIt_lexPeek().kind == tok_colon) {
        reachable = any_label = true;
        warned_block = false;
      } else {
        if (!reachable && !warned_block) {
          warnTok(word, any_label ? "statement after end that no label reaches"
                                  : "statement before any label: no run reaches it");
          warned_block = true;
        }
        const bool is_goto = std::strcmp(word.text, "goto") == 0;
        if (is_goto || std::strcmp(word.text, "call") == 0) {
          const Token* target = readIf(tok_string);
          if (!target) target = do_read(tok_identifier);
          if (target && !labels.defines(target->text)) {
            errorTok(*target, ("label " + std::string(target->text) + " not found").c_str());
          }
          if (is_goto) reachable = false;
        } else if (std::strcmp(word.text, "end") == 0) {
          reachable = false;
        } else {
          user_call(word);
        }
      }
    } else if (ColorIt_lexPeek().kind == tok_open_bracket) {
      reachable = any_label = true;
      warned_block = false;
    } else if (ColorIt_lexPeek().kind != tok_end_of_line) {
      errorTok(ColorIt_lexPeek(), "only instruction, label or section is allowed here");
    }
    // The rest of the statement's line; an unterminated string already took its line feed.
    while (ColorIt_lexPeek().kind != tok_end_of_line && ColorIt_lexPeek().kind != tok_end_of_file &&
           ColorIt_lexPeek().line == line) {
      readIf(ColorIt_lexPeek().kind);
    }
    readIf(tok_end_of_line);
  }
}

void checkCustomTiles() {
  for (const CustomTileUse& use : state->custom_uses) {
    for (unsigned c = use.first; c < use.first + use.count && c < state->custom_defined.size();
         ++c) {
      if (state->custom_defined[c]) continue;
      add(use.line, use.col, true,
          "settile to custom tile " + std::to_string(c) + ", which no settilesetdata defines");
      break;
    }
  }
}

}  // namespace

int ColorIt_checkScript(const char* path, FILE* out, int* errors, int* warnings) {
  *errors = *warnings = 0;
  FILE* file = ColorIt_openScriptFile(path);
  if (!file) return 0;
  CheckState check;
  state = &check;
  const std::vector<std::string> lines = readLines(file);
  // A file of its own: looking a target up moves its position under the statement scan.
  Labels labels{ColorIt_openScriptFile(path), {}};
  if (!labels.file) {
    std::fclose(file);
    state = nullptr;
    return 0;
  }
  labels.index.build(labels.file);

  if (!labels.defines("init"))
    add(1, 1, true,
        "no init: label, so the script never runs and the game keeps the default colours");
  if (!labels.defines("[default]"))
    add(1, 1, true,
        "no [default]: section, so a tile set without its own section keeps the default colours");
  checkLabelLines(lines);
  std::rewind(file);

  ColorIt_lexSetDiagnosticSink(collect);
  ColorIt_setCommandCheck(&command_check);
  checkStatements(file, labels);
  ColorIt_setCommandCheck(nullptr);
  ColorIt_lexSetDiagnosticSink(nullptr);
  ColorIt_lexBegin(nullptr);
  ColorIt_lexResetErrors();
  std::fclose(file);
  std::fclose(labels.file);
  checkCustomTiles();

  std::stable_sort(check.diagnostics.begin(), check.diagnostics.end(),
                   [](const Diagnostic& a, const Diagnostic& b) {
                     return a.line != b.line ? a.line < b.line : a.col < b.col;
                   });
  for (const Diagnostic& d : check.diagnostics) {
    std::fprintf(out, "%s:%d:%d: %s: %s\n", path, d.line, d.col, d.warning ? "warning" : "error",
                 d.message.c_str());
    ++(d.warning ? *warnings : *errors);
  }
  state = nullptr;
  return 1;
}
