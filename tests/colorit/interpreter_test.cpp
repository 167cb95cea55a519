/*
 * Runs whole scripts through ColorIt_execScript and checks the status, the error stream and the
 * standard output. The fixture's write() puts each script into its own file, exec() runs a path
 * or, given null, the script still open, and run() does both steps for one text. Messages and
 * msgbox texts share the error stream, so their joined text shows the order in which script lines
 * ran. The open script outlives a call, so TearDown closes it, and the tests on reuse depend on
 * the order of their exec() calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "colorit/script.hpp"
#include "support/console.hpp"
#include "support/files.hpp"

namespace {

// Writes scripts to temp files and runs them, capturing both console streams.
class ScriptRun : public ::testing::Test {
 protected:
  struct Result {
    // 1 when the label was found, even if an error then stopped the run; 0 when there was no open
    // script or no such label.
    int status;
    std::string out;
    std::string err;
  };

  void TearDown() override { ColorIt_closeScript(); }

  std::string write(const std::string& text) {
    // The counter gives each script a new name, so a second write in a test leaves the first file
    // in place.
    const std::string path = folder_.file("script_" + std::to_string(written_++) + ".pal.ini");
    EXPECT_TRUE(test_support::write_file(path, text));
    return path;
  }

  // Error lines begin with the script's path; it is cut here so that the cases read alike
  // (NamesTheScriptInEveryErrorLine checks it).
  Result exec(const char* path, const char* label) {
    // A run with a null path reports under the path of the script still open, so the last path
    // given is kept for the cut below.
    if (path) last_path_ = path;
    test_support::console io(test_support::split_streams{});
    const int status = ColorIt_execScript(path, label);
    std::string err = io.errors();
    const std::string prefix = last_path_ + ": ";
    // Before any path was given the prefix would be just ": ", and the loop would cut that out of
    // the messages themselves.
    for (size_t at; !last_path_.empty() && (at = err.find(prefix)) != std::string::npos;)
      err.erase(at, prefix.size());
    return {status, io.output(), err};
  }

  Result run(const std::string& text, const char* label = "init") {
    const std::string path = write(text);
    return exec(path.c_str(), label);
  }

 private:
  test_support::scratch_folder folder_;
  int written_ = 0;
  std::string last_path_;
};

struct Case {
  const char* name;
  std::string script;
  const char* label;
  int status;
  std::string err;  // messages and msgbox texts, in order
};

TEST_F(ScriptRun, ControlFlowAndMessagesFollowTheLanguage) {
  const Case cases[] = {
      {"label on the last line", "init:", "init", 1, ""},
      {"label missing", "start:\nmsgbox \"x\"\n", "init", 0, ""},
      {"labels in any case", "INIT:\nmsgbox \"a\"\n", "init", 1, "a"},
      {"indented label with comment", "  \tInit: # start\nmsgbox \"a\"\n", "init", 1, "a"},
      {"blank before colon", "init :\nmsgbox \"a\"\n", "init", 0, ""},
      {"section needs its colon", "[default]\nmsgbox \"a\"\n", "[default]", 0, ""},
      {"section label", "[default]:\nmsgbox \"a\"\n", "[default]", 1, "a"},
      {"sections run on into the next",
       "init:\nmsgbox \"a\"\nnext:\nmsgbox \"b\"\n[00abcdef]:\nmsgbox \"c\"\nend\nmsgbox \"d\"\n",
       "init", 1, "abc"},
      {"empty and comment lines are skipped", "init:\n\n# note\n   \nmsgbox \"a\"\n", "init", 1,
       "a"},
      {"goto finds a label in capitals",
       "init:\ngoto Part2\nmsgbox \"skipped\"\nPART2:\nmsgbox \"p\"\nend\n", "init", 1, "p"},
      {"goto with a string target", "init:\ngoto \"[default]\"\nend\n[default]:\nmsgbox \"d\"\n",
       "init", 1, "d"},
      {"string target keeps its capitals", "init:\ngoto \"Part\"\nPart:\nmsgbox \"x\"\n", "init", 1,
       "At line 1, col 1: label Part not found\n"},
      {"goto to a missing label", "init:\ngoto missing\nmsgbox \"no\"\n", "init", 1,
       "At line 1, col 1: label missing not found\n"},
      {"goto without a target", "init:\ngoto\nmsgbox \"no\"\n", "init", 1,
       "At line 2, col 5: identifier expected, not end of line\n"},
      {"call returns to the line after it",
       "init:\ncall sub # comment\nmsgbox \"after\"\nend\nsub:\nmsgbox \"in\"\nend\n", "init", 1,
       "inafter"},
      {"call with words after its target",
       "init:\ncall sub extra\nmsgbox \"after\"\nend\nsub:\nmsgbox \"in\"\nend\n", "init", 1,
       "inafter"},
      {"end at depth 0 ends the run mid-file", "init:\nmsgbox \"a\"\nend\nmsgbox \"b\"\n", "init",
       1, "a"},
      {"a line may not begin with a number", "init:\n  5\nmsgbox \"no\"\n", "init", 1,
       "At line 2, col 3: only instruction, label or section is allowed here\n"},
      {"a line may not begin with a string", "init:\n\"x\"\n", "init", 1,
       "At line 2, col 1: only instruction, label or section is allowed here\n"},
      {"unknown command", "init:\nfoo 1\nmsgbox \"no\"\n", "init", 1,
       "At line 2, col 1: unknown instruction 'foo'\n"},
      {"the prefix is for commands only", "init:\ncolorit.goto x\n", "init", 1,
       "At line 2, col 9: unknown instruction 'goto'\n"},
      {"the prefix needs its dot", "init:\ncolorit msgbox \"x\"\n", "init", 1,
       "At line 2, col 9: dot expected, not identifier\nx"},
      {"the prefix in any case", "init:\nColorIt.MsgBox \"x\"\n", "init", 1, "x"},
      {"tokens after a statement are ignored", "init:\nmsgbox \"a\" extra 5 words\nmsgbox \"b\"\n",
       "init", 1, "ab"},
      {"only the first error is printed", "init:\n5 \"open\n", "init", 1,
       "At line 2, col 1: only instruction, label or section is allowed here\n"},
      // Line counters are not put back by a return, so they go on from the called part.
      {"lines count on after a return", "init:\ncall sub\nbad\nend\nsub:\nend\n", "init", 1,
       "At line 7, col 1: unknown instruction 'bad'\n"},
      {"CR-LF line ends", "init:\r\nmsgbox \"a\"\r\nmsgbox \"b\"\r\nend\r\nmsgbox \"c\"\r\n", "init",
       1, "ab"},
      {"CR-LF call and return", "init:\r\ncall sub\r\nmsgbox \"b\"\r\nend\r\nsub:\r\nmsgbox \"a\"\r\nend\r\n",
       "init", 1, "ab"},
      {"a lone carriage return is invalid", "init:\nmsgbox \"a\"\rmsgbox \"b\"\n", "init", 1,
       "At line 2, col 11: invalid character\na"},
      {"an endless loop is stopped", "init:\nloop:\ngoto loop\n", "init", 1,
       "At line 3, col 6: too many jumps\n"},
      {"recursion overflows the call stack", "init:\nrec:\ncall rec\n", "init", 1,
       "At line 3, col 6: call stack overflow\n"},
      {"a run without label starts at the top", "msgbox \"top\"\n", nullptr, 1, "top"},
      {"the first of two equal labels counts",
       "init:\ngoto a\na:\nmsgbox \"1\"\nend\nA:\nmsgbox \"2\"\n", "init", 1, "1"},
      {"a line with two colons defines the part before the first",
       "init:\ngoto a\nend\na:b:\nmsgbox \"p\"\n", "init", 1, "p"},
      {"a string target may hold a colon", "init:\ngoto \"a:b\"\nend\nA:B:\nmsgbox \"c\"\n", "init",
       1, "c"},
      // A long line is one line: text after its 1023rd byte starts no label.
      {"no label in the middle of a long line",
       "init:\ngoto second\nend\nfirst:" + std::string(1017, 'x') + "second:\nmsgbox \"s\"\nbad\n",
       "init", 1, "At line 1, col 1: label second not found\n"},
      {"a jump to the first piece skips the rest of its line",
       "init:\ngoto first\nend\nfirst:" + std::string(1017, 'x') + "second:\nmsgbox \"f\"\n",
       "init", 1, "f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = run(c.script, c.label);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
  }
}

std::string nestedCalls(int depth) {
  std::string script = "init:\ncall l1\nmsgbox \"done\"\nend\n";
  for (int level = 1; level < depth; ++level) {
    script += "l" + std::to_string(level) + ":\ncall l" + std::to_string(level + 1) + "\nend\n";
  }
  script += "l" + std::to_string(depth) + ":\nmsgbox \"bottom\"\nend\n";
  return script;
}

TEST_F(ScriptRun, ThirtyTwoNestedCallsWorkAndTheThirtyThirdOverflows) {
  // "done" comes out only if all 32 returns lead back to init.
  EXPECT_EQ(run(nestedCalls(32)).err, "bottomdone");
  // The 33rd call is the one in l32, on line 99.
  EXPECT_EQ(run(nestedCalls(33)).err, "At line 99, col 6: call stack overflow\n");
}

TEST_F(ScriptRun, PrintsTheRunOnTheOutputStream) {
  const std::string path = write("init:\n");
  EXPECT_EQ(exec(path.c_str(), "init").out, "Filename: \"" + path + "\", label=\"init\".\n");
  // The script is still open here, but the line shows the arguments as given, not the script in
  // use.
  EXPECT_EQ(exec(nullptr, nullptr).out, "Filename: \"(null)\", label=\"(null)\".\n");
}

TEST_F(ScriptRun, NullPathReusesTheOpenScriptUntilItIsClosed) {
  const std::string path = write("init:\nmsgbox \"i\"\nend\n[default]:\nmsgbox \"d\"\nend\n");
  EXPECT_EQ(exec(path.c_str(), "init").err, "i");
  EXPECT_EQ(exec(nullptr, "[default]").err, "d");
  // Going back to init after [default] shows that the label search starts at the top of the file,
  // not where the last run stopped.
  EXPECT_EQ(exec(nullptr, "init").err, "i");
  EXPECT_EQ(exec(nullptr, "[absent]").status, 0);

  ColorIt_closeScript();
  // Asking for a script after the close gives status 0 without a message.
  const Result closed = exec(nullptr, "init");
  EXPECT_EQ(closed.status, 0);
  EXPECT_EQ(closed.err, "");
}

TEST_F(ScriptRun, NewPathReplacesTheOpenScript) {
  const std::string first = write("init:\nmsgbox \"first\"\n");
  const std::string second = write("init:\nmsgbox \"second\"\n");
  exec(first.c_str(), "init");
  exec(second.c_str(), "init");
  EXPECT_EQ(exec(nullptr, "init").err, "second");
}

// A path that cannot be opened still gives up the script that was open, so the null path
// afterwards has nothing to run and does not fall back to the earlier one.
TEST_F(ScriptRun, UnopenablePathsLeaveNoScriptOpen) {
  const std::string path = write("init:\nmsgbox \"i\"\n");
  exec(path.c_str(), "init");
  const std::string missing = ::testing::TempDir() + "no_such_script.pal.ini";
  EXPECT_EQ(exec(missing.c_str(), "init").status, 0);
  EXPECT_EQ(exec(nullptr, "init").status, 0);

  // Opened again so that the directory case, too, starts with a script that could be left open.
  exec(path.c_str(), "init");
  EXPECT_EQ(exec(::testing::TempDir().c_str(), "init").status, 0);  // a directory
  EXPECT_EQ(exec(nullptr, "init").status, 0);
}

TEST_F(ScriptRun, EachRunStartsWithAnEmptyCallStack) {
  const std::string path =
      write("init:\ncall sub\nsub:\nbad\nsecond:\nmsgbox \"s\"\nend\nmsgbox \"after\"\n");
  EXPECT_EQ(exec(path.c_str(), "init").err, "At line 4, col 1: unknown instruction 'bad'\n");
  const Result second = exec(nullptr, "second");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "s");
}

TEST_F(ScriptRun, LongMissingLabelMessageIsCut) {
  const std::string target(1020, 'z');
  const Result result = run("init:\ngoto " + target + "\n");
  // The 24 characters before the name leave 999 of the 1023 for it, so the rest of the name, " not
  // found" and the line feed are lost.
  ASSERT_EQ(result.err.size(), 1023u);  // after the script's path, the line fits 1024 bytes
  EXPECT_EQ(result.err.substr(0, 30), "At line 1, col 1: label zzzzzz");
}

TEST_F(ScriptRun, HostileInputsEndTheRun) {
  // A 10 MB line, a binary file, and a label split across long line pieces.
  std::string long_line = "init:\nmsgbox \"a\" ";
  // The long word follows a complete statement, so it has to be skipped as surplus, and the line
  // after it must still run.
  long_line.append(10 * 1024 * 1024, 'w');
  long_line += "\nmsgbox \"b\"\n";
  EXPECT_EQ(run(long_line).err, "ab");

  std::string binary;
  // 131 is odd, so 256 steps give every byte value once, zero and line feed included, and 4096
  // bytes repeat that 16 times. Only the status is checked: init is found before these bytes
  // begin.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 131) & 0xFF));
  EXPECT_EQ(run("init:\n" + binary).status, 1);

  // A long line is one line, as the checker reads it: a label after 1020 or 2000 blanks is
  // found, text at byte 1024 of a line is no label, and lines count on past long ones.
  for (const int blanks : {1020, 2000}) {
    // With 1020 blanks the label lies across byte 1023 of its line; with 2000 it lies wholly
    // beyond it.
    EXPECT_EQ(run(std::string(blanks, ' ') + "init:\nmsgbox \"x\"\n").err, "x");
  }
  // The "#" and 1022 letters fill 1023 bytes, so "far:" begins at byte 1024, where a reader
  // working in pieces could take it for the start of a line.
  EXPECT_EQ(run("init:\ngoto far\n#" + std::string(1022, 'z') + "far:\nmsgbox \"no\"\n").err,
            "At line 1, col 1: label far not found\n");
  EXPECT_EQ(run("init:\n# " + std::string(5000, 'c') + "\ngoto far\nfar:\nbad\n").err,
            "At line 5, col 1: unknown instruction 'bad'\n");
}

}  // namespace

namespace {

// The error line names neither the file nor what was lost; a second line on standard output
// does, for init and for a section run of the same script.
TEST_F(ScriptRun, NamesTheScriptInEveryErrorLine) {
  const std::string path = write("init:\ngoto nowhere\n[default]:\nsettile 1\n");
  // The interpreter is called directly because exec() would cut the path that is checked here. One
  // capture spans both runs, so the two error lines arrive joined.
  test_support::console io(test_support::split_streams{});
  ColorIt_execScript(path.c_str(), "init");
  ColorIt_execScript(nullptr, "[default]");
  // The second run starts at [default], yet its line number counts from the top of the file.
  EXPECT_EQ(io.errors(), path + ": At line 1, col 1: label nowhere not found\n" + path +
                             ": At line 4, col 10: comma expected, not end of line\n");
}

// Labels holding a colon are found as the others are: the first line that spells them,
// however many colons it has, and also from a line that defines a shorter label first.
TEST_F(ScriptRun, LabelsHoldingAColonAreFoundLikeOthers) {
  // The goto "a:b" lands on "A:B:c:", which spells a:b before a colon and comes before "a:b:", so
  // "second" is not shown. From there "a:b:c:d" is found behind its indent and prints "abcd", and
  // the last goto prints "a" and ends: ab, abcd, a.
  const std::string path = write(
      "init:\ngoto \"a:b\"\na:\nmsgbox \"a\"\nend\nA:B:c:\nmsgbox \"ab\"\ngoto \"a:b:c:d\"\n"
      "a:b:\nmsgbox \"second\"\nend\n  a:b:c:d: # x\nmsgbox \"abcd\"\ngoto a\n");
  const Result result = exec(path.c_str(), "init");
  EXPECT_EQ(result.err, "ababcda");
}

TEST_F(ScriptRun, RunStoppedByAnErrorNamesItsLabelAndTheScript) {
  const std::string path = write("init:\nsetpalete 1\nmsgbox \"lost\"\nend\n[default]:\nbad\n");
  const Result init = exec(path.c_str(), "init");
  EXPECT_EQ(init.err, "At line 2, col 1: unknown instruction 'setpalete'\n");
  // The notice goes to standard output, so the error stream holds just the one error line. It
  // names the label the run started from.
  EXPECT_NE(init.out.find("The run from init stopped after the line of its first error; the lines "
                          "after it did not run (marvelo-headless --check-script " +
                          path + " lists every problem).\n"),
            std::string::npos)
      << init.out;
  EXPECT_NE(exec(nullptr, "[default]").out.find("The run from [default] stopped"),
            std::string::npos);
  // A run that ends without an error must not print the notice.
  const std::string clean = write("init:\nmsgbox \"kept\"\nend\n");
  EXPECT_EQ(exec(clean.c_str(), "init").out.find("stopped"), std::string::npos);
}

}  // namespace
