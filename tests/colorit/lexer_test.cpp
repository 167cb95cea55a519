/*
 * Feeds short scripts to the scanner and checks the tokens, positions, values and error text that
 * come back. Except for two tests that drive a lex_session themselves to mix readIf, do_read and
 * isError, the tests go through scan(), which peeks and consumes until the end-of-file token and
 * returns a Scan. The scanner is reached through free functions without a handle, so its source,
 * lookahead and error count are shared state and one session has to end before the next begins.
 * Tokens count lines and columns from 0, while the messages count both from 1.
 */
#include "colorit/lexer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/console.hpp"

namespace {

// A copy of one token, taken before the scanner moves on. The text is kept only for kinds up to
// tok_string and the value only for numbers, so other kinds compare against "" and 0.
struct Scanned {
  int line, col, kind;
  std::string text;
  int32_t value;
};

// Scans the text as a script and collects every token up to the end of file, with what the
// scanner printed on the error stream.
struct Scan {
  std::vector<Scanned> tokens;
  std::string errors;
  int error_count = 0;
};

// The scanner reading the text from a temporary file with the console captured, past the
// synthetic end-of-line token that starts every run.
class lex_session {
 public:
  // console_ is declared before source_, so the capture is in place before this body runs and is
  // released only after the destructor's body has finished.
  explicit lex_session(const std::string& text) : source_(std::tmpfile()) {
    std::fwrite(text.data(), 1, text.size(), source_);
    std::rewind(source_);
    ColorIt_lexBegin(source_);
    // The count is cleared before the first read, so an error met while stepping to the first real
    // token belongs to this session.
    ColorIt_lexResetErrors();
    readIf(tok_end_of_line);
  }
  ~lex_session() {
    // The scanner is detached first, so that it does not hold a pointer to a closed file.
    ColorIt_lexBegin(nullptr);
    std::fclose(source_);
  }
  lex_session(const lex_session&) = delete;
  lex_session& operator=(const lex_session&) = delete;
  std::string errors() { return console_.errors(); }

 private:
  test_support::console console_{test_support::split_streams{}};
  FILE* source_;
};

Scan scan(const std::string& text) {
  Scan result;
  lex_session session(text);
  // The guard ends the loop if the end of file never comes. The longest input here, ten megabytes
  // of digits cut every 1023 characters, gives little more than 10000 tokens.
  for (int guard = 0; guard < 100000; ++guard) {
    const Token& next = ColorIt_lexPeek();
    result.tokens.push_back({next.line, next.col, next.kind,
                             next.kind <= tok_string ? next.text : "",
                             next.kind == tok_number ? next.value : 0});
    if (next.kind == tok_end_of_file) break;
    // Asking for the kind just peeked matches the lookahead, so each pass consumes one token.
    readIf(next.kind);
  }
  result.error_count = isError();
  result.errors = session.errors();
  return result;
}

struct Expected {
  int line, col, kind;
  std::string text;
  int32_t value = 0;
};

void expectTokens(const std::string& input, const std::vector<Expected>& expected) {
  SCOPED_TRACE("input: " + input);
  const Scan result = scan(input);
  // A different count leaves the helper here, before the loop could index past the shorter list.
  ASSERT_EQ(result.tokens.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("token " + std::to_string(i));
    EXPECT_EQ(result.tokens[i].line, expected[i].line);
    EXPECT_EQ(result.tokens[i].col, expected[i].col);
    EXPECT_EQ(result.tokens[i].kind, expected[i].kind);
    EXPECT_EQ(result.tokens[i].text, expected[i].text);
    EXPECT_EQ(result.tokens[i].value, expected[i].value);
  }
  EXPECT_EQ(result.errors, "");
}

TEST(ScriptLexer, IdentifiersFoldToLowerCaseAndEndAtNonWordCharacters) {
  // The 17 characters end at column 16, and the end of file reports that column, not 17. "1x"
  // splits into a number and a word without an error.
  expectTokens("SetPalette _x1 1x", {{0, 0, tok_identifier, "setpalette"},
                                     {0, 11, tok_identifier, "_x1"},
                                     {0, 15, tok_number, "1", 1},
                                     {0, 16, tok_identifier, "x"},
                                     {0, 16, tok_end_of_file, ""}});
}

TEST(ScriptLexer, PositionsCountTabsAsOneColumnAndLinesFromZero) {
  expectTokens("\t  abc\n  d", {{0, 3, tok_identifier, "abc"},
                                {0, 6, tok_end_of_line, ""},
                                {1, 2, tok_identifier, "d"},
                                {1, 2, tok_end_of_file, ""}});
}

TEST(ScriptLexer, PunctuationGivesItsOwnKinds) {
  expectTokens(".,+:()[]=\n", {{0, 0, tok_dot, ""},
                               {0, 1, tok_comma, ""},
                               {0, 2, tok_plus, ""},
                               {0, 3, tok_colon, ""},
                               {0, 4, tok_open_paren, ""},
                               {0, 5, tok_close_paren, ""},
                               {0, 6, tok_open_bracket, ""},
                               {0, 7, tok_close_bracket, ""},
                               {0, 8, tok_equals, ""},
                               {0, 9, tok_end_of_line, ""},
                               {0, 9, tok_end_of_file, ""}});
}

TEST(ScriptLexer, NumberFormsGiveTheirValues) {
  struct Case {
    const char* input;
    int32_t value;
    int next_kind;  // the token after the number
    int next_col;   // the end of file sits on the last character read
  };
  // A leading 0 does not mean octal ("010" is 10), and a prefix without digits is 0 without an
  // error ("0b2" gives 0, then the number 2 at column 2). Values keep their low 32 bits and are
  // read as signed: 4294967297 is 2^32 + 1 and gives 1, and 0xffffffff gives -1.
  const Case cases[] = {
      {"0x1F", 31, tok_end_of_file, 3},
      {"0x1f", 31, tok_end_of_file, 3},
      {"0X1F", 31, tok_end_of_file, 3},
      {"0x,", 0, tok_comma, 2},
      {"10", 10, tok_end_of_file, 1},
      {"010", 10, tok_end_of_file, 2},
      {"007", 7, tok_end_of_file, 2},
      {"0", 0, tok_end_of_file, 0},
      {"0,", 0, tok_comma, 1},
      {"0b101", 5, tok_end_of_file, 4},
      {"0B0011", 3, tok_end_of_file, 5},
      {"0b2", 0, tok_number, 2},
      {"0xffffffff", -1, tok_end_of_file, 9},
      {"0x123456789", 0x23456789, tok_end_of_file, 10},
      {"4294967297", 1, tok_end_of_file, 9},
      {"12ab", 12, tok_identifier, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Scan result = scan(c.input);
    ASSERT_GE(result.tokens.size(), 2u);
    EXPECT_EQ(result.tokens[0].kind, tok_number);
    EXPECT_EQ(result.tokens[0].value, c.value);
    EXPECT_EQ(result.tokens[1].kind, c.next_kind);
    EXPECT_EQ(result.tokens[1].col, c.next_col);
    EXPECT_EQ(result.errors, "");
  }
}

TEST(ScriptLexer, StringsKeepCaseAndHashAndMayBeEmpty) {
  expectTokens(
      R"("Hello # World" "")",
      {{0, 0, tok_string, "Hello # World"}, {0, 16, tok_string, ""}, {0, 17, tok_end_of_file, ""}});
}

TEST(ScriptLexer, CommentsEndTheLine) {
  // A comment and the line feed after it make one end-of-line token, placed at the "#". The last
  // comment has no line feed and still gives that token before the end of file.
  expectTokens("abc # Comment, with \"words\"\nx # last", {{0, 0, tok_identifier, "abc"},
                                                           {0, 4, tok_end_of_line, ""},
                                                           {1, 0, tok_identifier, "x"},
                                                           {1, 2, tok_end_of_line, ""},
                                                           {1, 7, tok_end_of_file, ""}});
}

TEST(ScriptLexer, LongWordsAndStringsAreCutAt1023Characters) {
  const std::string word(1500, 'q');
  // A word that is too long goes on as a second token without an error: 1023 characters, then the
  // other 477 from column 1023.
  expectTokens(word, {{0, 0, tok_identifier, word.substr(0, 1023)},
                      {0, 1023, tok_identifier, word.substr(1023)},
                      {0, 1499, tok_end_of_file, ""}});
  const std::string longest(1023, 's');
  expectTokens('"' + longest + '"', {{0, 0, tok_string, longest}, {0, 1024, tok_end_of_file, ""}});

  // Unlike a word, a string of 1024 or more characters is an error. With the quote at column 0,
  // the 1024th character is at column 1024, which the message counts as 1025. The tokens after the
  // cut are left unchecked.
  const Scan too_long = scan('"' + longest + "st\"");
  ASSERT_GE(too_long.tokens.size(), 1u);
  EXPECT_EQ(too_long.tokens[0].kind, tok_string);
  EXPECT_EQ(too_long.tokens[0].text, longest);
  EXPECT_EQ(too_long.errors, "At line 1, col 1025: unterminated string\n");
}

TEST(ScriptLexer, ScannerErrorsNameTheirPosition) {
  struct Case {
    std::string input;
    std::string errors;
  };
  // In the second case the input ends inside the string. The end of file has no column of its own,
  // so the message names the last character, the fourth.
  const Case cases[] = {
      // The message points just past the last character of the line.
      {"x \"abc\nnext", "At line 1, col 7: unterminated string\n"},
      {"\"abc", "At line 1, col 4: unterminated string\n"},
      {"init:\rx\n", "At line 1, col 6: invalid character\n"},
      {"a\n  \x80", "At line 2, col 3: invalid character\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(scan(c.input).errors, c.errors);
  }
}

// A NUL byte ends the input as the end of the file does, and is an error at its place
// (once, though the identifier before it reads it and puts it back); a NUL in a comment or a
// string too.
TEST(ScriptLexer, InvalidCharacterAndNulEndTheInput) {
  // The length is passed explicitly, because building the string from the literal alone would stop
  // at the NUL.
  const Scan nul = scan(std::string("a\0b", 3));
  ASSERT_EQ(nul.tokens.size(), 2u);
  EXPECT_EQ(nul.tokens[0].kind, tok_identifier);
  EXPECT_EQ(nul.tokens[1].kind, tok_end_of_file);
  EXPECT_EQ(nul.tokens[1].col, 1);
  const std::string nul_message = "NUL byte in the script (a script is a text file)\n";
  EXPECT_EQ(nul.errors, "At line 1, col 2: " + nul_message);
  EXPECT_EQ(scan(std::string("a # x\0y\nb", 9)).errors, "At line 1, col 6: " + nul_message);
  EXPECT_EQ(scan(std::string("\n \"ab\0\"", 7)).errors, "At line 2, col 5: " + nul_message);
  const Scan result = scan("a\rb");
  ASSERT_EQ(result.tokens.size(), 2u);
  EXPECT_EQ(result.tokens[1].kind, tok_end_of_file);
  EXPECT_EQ(result.tokens[1].col, 1);
}

// A script saved with CR-LF line ends scans exactly as its LF form: same tokens at the
// same positions, same messages.
TEST(ScriptLexer, CarriageReturnBeforeLineFeedEndsTheLineAsLineFeedDoes) {
  const char* inputs[] = {
      "init:\n  setpalette 1, rgb(1, 2, 3)\n",
      "a # comment\nb\n",
      "x \"open\nmsgbox \"text\"\n",
      "\n\nword\nsettile 1, 2",
      "addtilecrc 0x1f\n[default]:\n",
  };
  for (const char* lf : inputs) {
    std::string crlf;
    // Every line feed gets a carriage return before it. Equal columns in the comparison below mean
    // that the added character takes no column of its own.
    for (const char* c = lf; *c; ++c) crlf += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
    SCOPED_TRACE(crlf);
    const Scan a = scan(lf), b = scan(crlf);
    ASSERT_EQ(a.tokens.size(), b.tokens.size());
    for (size_t i = 0; i < a.tokens.size(); ++i) {
      EXPECT_EQ(a.tokens[i].line, b.tokens[i].line) << "token " << i;
      EXPECT_EQ(a.tokens[i].col, b.tokens[i].col) << "token " << i;
      EXPECT_EQ(a.tokens[i].kind, b.tokens[i].kind) << "token " << i;
      EXPECT_EQ(a.tokens[i].text, b.tokens[i].text) << "token " << i;
    }
    EXPECT_EQ(a.errors, b.errors);
    EXPECT_EQ(a.error_count, b.error_count);
  }
}

TEST(ScriptLexer, LoneCarriageReturnStaysInvalid) {
  // In the last input the first carriage return is followed by another one, not by a line feed, so
  // it is invalid although the second would form a proper line end.
  for (const char* input : {"ab\rc\n", "ab\r", "ab\r\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(input)));
    const Scan result = scan(input);
    ASSERT_EQ(result.tokens.size(), 2u);
    EXPECT_EQ(result.tokens[1].kind, tok_end_of_file);
    EXPECT_EQ(result.errors, "At line 1, col 3: invalid character\n");
  }
}

TEST(ScriptLexer, OnlyTheFirstErrorIsPrintedButAllAreCounted) {
  // The invalid character gives an end-of-file token, yet reading past that token goes on with the
  // same line and reaches the open string, the second error.
  lex_session session("\r \"open\n");
  readIf(tok_end_of_file);  // past the carriage return
  readIf(tok_string);
  const int count = isError();
  EXPECT_EQ(session.errors(), "At line 1, col 1: invalid character\n");
  EXPECT_EQ(count, 2);
}

TEST(ScriptLexer, RequiredTokenReportsWantedAndFoundKindsAtTheLookahead) {
  lex_session session("settile 1\n");
  const Token* word = do_read(tok_identifier);
  ASSERT_NE(word, nullptr);
  EXPECT_STREQ(word->text, "settile");
  // On another kind readIf returns null and prints nothing; do_read returns null too but reports
  // the mismatch. Neither moves the lookahead, so the message names the line feed at column 9,
  // counted as 10.
  EXPECT_EQ(readIf(tok_comma), nullptr);
  EXPECT_NE(do_read(tok_number), nullptr);
  EXPECT_EQ(do_read(tok_comma), nullptr);
  EXPECT_EQ(ColorIt_lexPeek().kind, tok_end_of_line);  // nothing consumed
  EXPECT_EQ(session.errors(), "At line 1, col 10: comma expected, not end of line\n");
}

TEST(ScriptLexer, TenMegabyteLineScansWithoutOverflow) {
  std::string input(10 * 1024 * 1024, '7');
  input += " \"";
  input.append(5000, 'x');
  const Scan result = scan(input);
  // 10240 number tokens of 1023 digits and a rest, then the string cut at 1023 characters.
  ASSERT_GE(result.tokens.size(), 3u);
  EXPECT_EQ(result.tokens[0].text.size(), 1023u);
  EXPECT_EQ(result.tokens[1].col, 1023);
  EXPECT_EQ(result.tokens.back().kind, tok_end_of_file);
  // The digits fill columns 0 to 10485759, then come a space and the quote at 10485761. The 1024th
  // x, the first that does not fit, is at column 10486785, one less than the message says.
  EXPECT_EQ(result.errors, "At line 1, col 10486786: unterminated string\n");
}

}  // namespace
