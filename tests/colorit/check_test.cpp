// The script checker: every statement checked, problems as FILE:LINE:COL lines, and the
// emulator's own runs unchanged by it.
#include "colorit/check.hpp"

#include <gtest/gtest.h>

#include <string>

#include "colorit/colorit.hpp"
#include "colorit/script.hpp"
#include "support/console.hpp"
#include "support/files.hpp"

namespace {

// Lines every test script needs so that only the problem under test is reported.
const std::string frame = "init:\n    end\n[default]:\n    end\n";

// What one check gave back. The counts are those the checker stores through its pointers, kept
// beside the text so that a test notices when the two disagree.
struct Checked {
  int result, errors, warnings;
  std::string report;  // with the file name cut from the start of every line
};

// A new fixture is built for each test, so each test has its own folder_, while the checks within
// one test reuse the same s.pal.ini path.
class ScriptCheck : public testing::Test {
 protected:
  // Runs the checker on text with a temporary file as its output, then reads that file back line
  // by line. The folder differs from run to run, so the path and its colon are cut: "<path>:6:3:
  // error: ..." becomes "6:3: error: ...", which can be compared with a fixed string.
  Checked check(const std::string& text) {
    const std::string path = folder_.file("s.pal.ini");
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning Checked cannot do.
    EXPECT_TRUE(test_support::write_file(path, text));
    FILE* out = std::tmpfile();
    Checked c{};
    c.result = ColorIt_checkScript(path.c_str(), out, &c.errors, &c.warnings);
    // A stream that was written must be repositioned before it is read; this also goes back to the
    // first line of the report.
    std::rewind(out);
    std::string line;
    // ch is an int so that EOF stays distinct from a byte of 0xFF.
    for (int ch; (ch = std::fgetc(out)) != EOF;) {
      line += static_cast<char>(ch);
      // A line is taken over only at its newline, so every message has to end in one to reach the
      // report.
      if (ch != '\n') continue;
      // Searching backwards from position 0 can match only at the start, so this asks whether the
      // line begins with the path.
      EXPECT_EQ(line.rfind(path + ":", 0), 0u) << line;
      c.report += line.substr(path.size() + 1);
      line.clear();
    }
    std::fclose(out);
    return c;
  }

 private:
  test_support::scratch_folder folder_;
};

// One row of the table below. The script is a std::string rather than a C string because one row
// holds a NUL byte in mid-text.
struct Case {
  const char* name;
  std::string script;
  int errors, warnings;
  std::string report;
};

TEST_F(ScriptCheck, ReportsEveryProblemWithItsPosition) {
  // Some expected numbers are derived: 300 modulo 256 is 44; +20 stands for tile 128 + 20 = 148;
  // tiles 1-3 from custom tile 510 need 510-512, one past 511; 9, 5 read as 5-9 needs custom tiles
  // 0-4, of which only 0 is defined, so 1 is the first one missing. In the long line, '#' and 1022
  // letters fill 1023 bytes, so "far:" starts just after them.
  const Case cases[] = {
      {"clean script",
       frame + "[0a1b2c3d]:\n  setpalette 1, rgb(1, 2, 3), 0, 0xFFFFFF, 0\n"
               "  settilesetdata 4, \"00000000000000000000000000000000\"\n"
               "  settile 1, 4\n  call sub\n  end\nsub:\n  addtilerule 0, 9, 1\n  end\n",
       0, 0, ""},
      {"one error", frame + "[0a1b2c3d]:\n  setpalete 1, 0, 0, 0, 0\n  end\n", 1, 0,
       "6:3: error: unknown instruction 'setpalete'\n"},
      {"errors on several lines, first error of each statement",
       "init:\n  setpalette 1, 0\n  addtilecrc 400\n  5\n  goto nowhere\n[default]:\n", 4, 0,
       "2:18: error: setpalette takes four colours, not 1\n"
       "3:14: error: invalid tile number (0 <= t < 384)\n"
       "4:3: error: only instruction, label or section is allowed here\n"
       "5:8: error: label nowhere not found\n"},
      {"an invalid character does not end the check",
       "init:\n  a$b\n  msgbox 1\n  end\n[default]:\n", 2, 0,
       "2:4: error: invalid character\n3:10: error: string expected, not number\n"},
      {"no init", "[default]:\n  end\n", 0, 1,
       "1:1: warning: no init: label, so the script never runs and the game keeps the default "
       "colours\n"},
      {"no default", "init:\n  end\n", 0, 1,
       "1:1: warning: no [default]: section, so a tile set without its own section keeps the "
       "default colours\n"},
      {"rgb component over 255", frame + "[0a1b2c3d]:\n  setpalette 1, RGB(300, 0, 0), 0, 0, 0\n",
       0, 1, "6:21: warning: rgb() component 300 is over 255 and is taken modulo 256, as 44\n"},
      {"palette out of range", frame + "[0a1b2c3d]:\n  addtilerule 5, 300\n", 0, 1,
       "6:18: warning: palette number 300 is over 255: palette 44 (its low 8 bits) is used\n"},
      {"custom tiles past the last", frame + "[0a1b2c3d]:\n  settile 1, 3, 510\n", 0, 2,
       "6:17: warning: custom tiles 510-512 run past the last one, 511\n"
       "6:17: warning: settile to custom tile 510, which no settilesetdata defines\n"},
      {"reversed ranges",
       frame + "[0a1b2c3d]:\n  addtilecrc +20, 10\n  settile 9, 5, 0\n"
               "  settilesetdata 0, \"00000000000000000000000000000000\"\n",
       0, 3,
       "6:14: warning: reversed range 148, 10 is read as 10, 148\n"
       "7:11: warning: reversed range 9, 5 is read as 5, 9\n"
       "7:17: warning: settile to custom tile 1, which no settilesetdata defines\n"},
      {"settile to an undefined custom tile",
       frame +
           "[0a1b2c3d]:\n  settile 1, 7\n"
           "  settilesetdata 8, L \"" +
           std::string(64, '1') + "\"\n",
       0, 1, "6:14: warning: settile to custom tile 7, which no settilesetdata defines\n"},
      {"statements after end that no label reaches",
       frame + "[0a1b2c3d]:\n  end\n  addtilerule 1, 2\n  addtilerule 3, 4\nlater:\n  end\n", 0, 1,
       "7:3: warning: statement after end that no label reaches\n"},
      {"statement before any label", "msgbox \"x\"\n" + frame, 0, 1,
       "1:1: warning: statement before any label: no run reaches it\n"},
      {"section names", frame + "[1234]:\n[0A1B2C3D]\n", 0, 2,
       "5:1: warning: section [1234] never runs: a section is [default] or eight hexadecimal "
       "digits\n"
       "6:1: warning: section line without a colon right after ']' is not a label\n"},
      {"label defined twice", frame + "Sub:\n  end\nsub:\n  end\n", 0, 1,
       "7:1: warning: label sub is also defined on line 5, which is the one used\n"},
      {"labels defined three times, in any order of lines",
       frame + "b:\na:\n  B:\nA:\nb:\n", 0, 3,
       "7:3: warning: label b is also defined on line 5, which is the one used\n"
       "8:1: warning: label a is also defined on line 6, which is the one used\n"
       "9:1: warning: label b is also defined on line 5, which is the one used\n"},
      {"bounds start at 0",
       frame + "[0a1b2c3d]:\n  addtilerule 0, 0, 0\n  settile 0, 0, 0\n  setpalette 256, 0, 0, 0, 0\n"
               "  settile 1, 2, 512\n  addmapcrc 0, 0, 32, 0\n",
       3, 1,
       "7:17: warning: settile to custom tile 0, which no settilesetdata defines\n"
       "8:14: error: invalid palette number (0 <= p < 256)\n"
       "9:17: error: invalid custom tile number (0 <= ct < 512)\n"
       "10:19: error: invalid map column (0 <= x < 32)\n"},
      {"colour lists of three and five colours, and a colour over 0xFFFFFF",
       frame + "[0a1b2c3d]:\n  setpalette 1, 0, 0, 0\n  setpalette 1, 0, 0, 0, 0, 0\n"
               "  setpalette 1, 0, 0x1000000, 0, 0\n",
       3, 0,
       "6:24: error: setpalette takes four colours, not 3\n"
       "7:27: error: setpalette takes four colours, not 5\n"
       "8:20: error: colour 0x1000000 is over 0xFFFFFF (a colour is 0xBBGGRR or rgb(r, g, b))\n"},
      {"a NUL byte is an error at its place, and the lines after it are checked",
       frame + "[0a1b2c3d]:\n  msgbox \"a\" " + std::string(1, '\0') + "\n  bad\n", 2, 0,
       "6:14: error: NUL byte in the script (a script is a text file)\n"
       "7:3: error: unknown instruction 'bad'\n"},
      {"a long line is one line: no label after its 1023rd byte",
       frame + "[0a1b2c3d]:\n  goto far\n#" + std::string(1022, 'z') + "far:\n", 1, 0,
       "6:8: error: label far not found\n"},
      {"addmemcrc ranges",
       frame + "[0a1b2c3d]:\n  addmemcrc 0xFF42\n  addmemcrc 0xA000\n  addmemcrc 0xC010, 0xC000\n",
       2, 0,
       "7:13: error: address 0xA000 is in cartridge RAM, which addmemcrc cannot hash "
       "(0x8000-0x9FFF, 0xC000-0xFE9F, 0xFF00-0xFFFF)\n"
       "8:21: error: reversed address range (start <= end)\n"},
      {"a label holding a colon", frame + "[0a1b2c3d]:\n  call \"a:c\"\n  goto \"a:b\"\nA:B:\n", 1, 0,
       "6:8: error: label a:c not found\n"},
  };
  for (const Case& c : cases) {
    // All rows fail at the same source lines, so the name tells which one it was.
    SCOPED_TRACE(c.name);
    const Checked result = check(c.script);
    // 1 even for rows with errors: the result says that the script could be read, not that it has
    // no problems.
    EXPECT_EQ(result.result, 1);
    // Comparing the whole text also fixes the order of the messages and rules out extra ones.
    EXPECT_EQ(result.report, c.report);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(result.warnings, c.warnings);
  }
}

// The script puts a line end where a stray carriage return could matter: after a number, a comment
// and a string left open.
TEST_F(ScriptCheck, CrLfAndLfLineEndsGiveTheSameReport) {
  const std::string script =
      "init:\n  addtilecrc 20, 10 # x\n  setpalete 1\n  end\n  msgbox \"a\n"
      "[0a1b2c3d]:\n  settile 1, 2\n";
  std::string crlf;
  // Both branches must be strings, as a literal and a char have no common type that would append
  // correctly.
  for (char c : script) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The second check writes over the first one's file, which is harmless because each Checked
  // holds its own copy of the report.
  const Checked lf = check(script), windows = check(crlf);
  // Without this, two empty reports would pass as equal.
  EXPECT_NE(lf.report, "");
  EXPECT_EQ(windows.report, lf.report);
  EXPECT_EQ(windows.errors, lf.errors);
  EXPECT_EQ(windows.warnings, lf.warnings);
}

// The result is 0 here, against 1 for a script that was read and found faulty.
TEST_F(ScriptCheck, UnreadableFileIsNotAScript) {
  int errors = 0, warnings = 0;
  EXPECT_EQ(ColorIt_checkScript("/nonexistent/s.pal.ini", stdout, &errors, &warnings), 0);
  test_support::scratch_folder folder;
  // A directory exists, unlike the path above, and on Linux opening it for reading can succeed,
  // with only the read failing.
  EXPECT_EQ(ColorIt_checkScript(folder.path().c_str(), stdout, &errors, &warnings), 0);
}

// A check neither changes the tables nor prints msgbox texts, and a run after it still shows
// only its first error.
TEST_F(ScriptCheck, LeavesTablesAndLaterRunsAlone) {
  // The table is global, so the entry starts from a known value that differs from the 9 the script
  // would store.
  ColorIt_tilePalette[1] = 0;
  // The addtilerule is valid, so a checker that executed statements would change entry 1; the two
  // unknown instructions give the two errors.
  const Checked c = check("init:\n  addtilerule 1, 9\n  msgbox \"hello\"\n  bad\n  worse\n");
  EXPECT_EQ(c.errors, 2);
  EXPECT_EQ(ColorIt_tilePalette[1], 0);
  test_support::scratch_folder folder;
  const std::string path = folder.file("r.pal.ini");
  // The same rule, now to be run. ASSERT, because the expectations below mean nothing without the
  // file.
  ASSERT_TRUE(test_support::write_file(path, "init:\n  addtilerule 1, 9\n  bad\n  worse\n"));
  test_support::console io(test_support::split_streams{});
  // The run returns 1 although it meets an unknown instruction.
  EXPECT_EQ(ColorIt_execScript(path.c_str(), "init"), 1);
  EXPECT_EQ(ColorIt_tilePalette[1], 9);
  EXPECT_EQ(io.errors(), path + ": At line 3, col 3: unknown instruction 'bad'\n");
  ColorIt_closeScript();
  // Puts the global entry back to 0 for tests that run later in the same process.
  ColorIt_tilePalette[1] = 0;
}

}  // namespace
