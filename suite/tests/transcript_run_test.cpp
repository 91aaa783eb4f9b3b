// A transcript taken the whole way, as the runner will take it: parsed, run by bash in a home of
// its own, split at its markers, given its placeholders and compared.

#include <gtest/gtest.h>

#include <string>

#include "suite/transcripts/marked_script.hpp"
#include "suite/transcripts/placeholders.hpp"
#include "suite/transcripts/transcript_comparison.hpp"
#include "testing/scratch_dir.hpp"
#include "testing/suite/marked_script_run.hpp"

namespace suite {
namespace {

// Takes a transcript text through every step up to the comparison. GoogleTest builds a new fixture
// for each test, so each has its own home_ and sees nothing that another test left there.
class TranscriptRun : public testing::Test {
 protected:
  TranscriptComparison run(std::string_view text) {
    // A text that does not parse makes std::get throw, which fails the test before any command
    // runs.
    const Transcript transcript = std::get<Transcript>(parse_transcript(text, "case.t"));
    const runner::test_support::MarkedScriptRun script =
        runner::test_support::run_marked_script(transcript, "case.t", home_.path(),
                                                {{"PATH", "/usr/bin:/bin"},
                                                 {"LC_ALL", "C"},
                                                 {"HOME", home_.path().string()},
                                                 {"TARV", "/opt/tarv/bin/tarv"}});
    // The tokens tell where one command's output ends and the next begins, so they must come from
    // the same run as the output.
    std::vector<CommandRun> runs = split_marked_output(script.combined, script.tokens);
    const Placeholders placeholders(home_.path(), "/opt/tarv/bin/tarv");
    // Done before comparing, since the home's path is known only at run time: the output of pwd
    // has to read "@CASE_HOME@/sessions" to match the transcript.
    for (CommandRun& command : runs) {
      for (std::string& line : command.lines) line = placeholders.replace_in(line);
    }
    return compare_transcript(transcript, runs, "case.t");
  }

 private:
  runner::test_support::ScratchDir home_;
};

// The process id changes with each run, so its line is a regular expression. The printf without a
// line feed needs "(no-eol)", and the tab is written as an escape. Only the last command has a
// status line; the others are expected to exit with 0.
constexpr std::string_view kHolding =
    "The shell keeps its state from one command to the next.\n"
    "  $ mkdir sessions && cd sessions\n"
    "  $ pwd; echo \"tool: $TARV\"\n"
    "  @CASE_HOME@/sessions\n"
    "  tool: @TARV_BINARY@\n"
    "  $ printf '{\"home\": \"%s\"}' \"$HOME\"\n"
    "  {\"home\": \"@CASE_HOME@\"} (no-eol)\n"
    "  $ cat <<EOF\n"
    "  > pid $$\n"
    "  > EOF\n"
    "  pid [0-9]+ (re)\n"
    "  $ printf 'a\\tb\\n'; ls /nonexistent\n"
    "  a\\tb (esc)\n"
    "  ls: cannot access '/nonexistent': No such file or directory\n"
    "  [2]\n";

TEST_F(TranscriptRun, ATranscriptThatHoldsMatchesAsWritten) {
  const TranscriptComparison comparison = run(kHolding);
  EXPECT_TRUE(comparison.matches) << comparison.diff;
  // A line that matched keeps its expected spelling: "pid [0-9]+ (re)" comes back, not the number
  // the shell printed.
  EXPECT_EQ(comparison.actual_text, kHolding);
}

TEST_F(TranscriptRun, ATranscriptThatDoesNotHoldShowsWhereAndHow) {
  // The exit is in a subshell, which gives the command status 5 without ending the shell that runs
  // the script.
  const TranscriptComparison comparison =
      run("  $ echo one\n"
          "  one\n"
          "  $ nosuch\n"
          "  $ echo three; (exit 5)\n"
          "  three\n");
  EXPECT_FALSE(comparison.matches);
  // The missing output has no line of its own in the file, so the line of its command, "$ nosuch",
  // is named.
  EXPECT_EQ(comparison.first_difference_line, 3u);
  // The hunk goes from 5 lines to 8 because three are added: the shell's message, [127] and [5].
  EXPECT_EQ(comparison.diff, R"(--- case.t
+++ case.t (actual)
@@ -1,5 +1,8 @@
   $ echo one
   one
   $ nosuch
+  case.t: line 3: nosuch: command not found
+  [127]
   $ echo three; (exit 5)
   three
+  [5]
)");
}

}  // namespace
}  // namespace suite
