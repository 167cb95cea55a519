#pragma once
#include <cstdint>
#include <cstdio>

// Scanner of the colorization script language: one token of lookahead, read byte by byte
// from the open script file, keeping line, column and the run's error count.

enum TokenKind : int {
  tok_identifier = 0,
  tok_number = 1,
  tok_string = 2,
  tok_dot = 3,
  tok_comma = 4,
  tok_end_of_line = 5,
  tok_end_of_file = 6,
  tok_plus = 7,
  tok_colon = 8,
  tok_open_paren = 9,
  tok_close_paren = 10,
  tok_open_bracket = 11,
  tok_close_bracket = 12,
  tok_equals = 13,
};
constexpr int token_kind_count = 14;
constexpr int script_text_size = 1024;  // token texts and script lines, NUL included

struct Token {
  int line;  // 0-based
  int col;   // 0-based, bytes from the start of the line
  int kind;
  char text[script_text_size];  // identifiers, numbers and strings only
  int32_t value;                // numbers only
};

// Receives the messages of a checked script (1-based positions). Without a sink, as in the
// emulator's runs, only the first error of a run is printed and warnings are dropped.
using ColorIt_DiagnosticSink = void (*)(int line, int col, bool warning, const char* message);
void ColorIt_lexSetDiagnosticSink(ColorIt_DiagnosticSink sink);

// The returned record stays valid only until the next token is consumed.
const Token* readIf(int kind);
const Token* do_read(int kind);
void errorTok(const Token& token, const char* message);
void warnTok(const Token& token, const char* message);  // only to a sink; not counted
int isError();
const char* tokenKindName(int kind);

// Hooks for the interpreter.
void ColorIt_lexBegin(FILE* source);  // position counters 0, lookahead = end of line
void ColorIt_lexResetPosition();      // position counters 0, after the file was rewound
void ColorIt_lexResetErrors();
void ColorIt_lexSetNextLine(int line);  // next character is at column 0 of this line
void ColorIt_lexSetEndOfLine();         // lookahead kind = end of line
const Token& ColorIt_lexPeek();
