#include "suite/transcripts/transcript_comparison.hpp"

#include <gtest/gtest.h>

#include <string>

namespace suite {
namespace {

CommandRun finished(std::vector<std::string> lines, int status = 0, bool no_eol = false) {
  return {std::move(lines), no_eol, CommandEnd::Finished, status};
}

TranscriptComparison compared(std::string_view text, const std::vector<CommandRun>& runs) {
  const Transcript transcript = std::get<Transcript>(parse_transcript(text, "x.t"));
  return compare_transcript(transcript, runs, "x.t");
}

constexpr std::string_view kListing =
    "Lists sessions.\n"
    "  $ tarv list\n"
    "  session [0-9]+ (re)\n"
    "  started * (glob)\n"
    "  tab\\there (esc)\n"
    "  last line (no-eol)\n"
    "  [1]\n"
    "Prose stays.\n"
    "  $ true\n"
    "  [0]\n";

TEST(TranscriptComparison, AMatchingRunGivesTheFileBackWithNoDiff) {
  const TranscriptComparison comparison = compared(
      kListing, {finished({"session 42", "started just now", "tab\there", "last line"}, 1, true),
                 finished({})});
  EXPECT_TRUE(comparison.matches);
  EXPECT_EQ(comparison.first_difference_line, std::nullopt);
  EXPECT_EQ(comparison.actual_text, kListing);
  EXPECT_EQ(comparison.diff, "");
  EXPECT_TRUE(comparison.notes.empty());
}

TEST(TranscriptComparison, EachDifferenceAloneFailsTheCommand) {
  const struct {
    const char* what;
    CommandRun first;
  } table[] = {
      {"a line that does not match",
       finished({"session x", "started", "tab\there", "last line"}, 1, true)},
      {"a line feed at the end", finished({"session 1", "started", "tab\there", "last line"}, 1)},
      {"another status", finished({"session 1", "started", "tab\there", "last line"}, 0, true)},
      {"a line more",
       finished({"session 1", "started", "tab\there", "last line", "more"}, 1, true)},
      {"a line less", finished({"session 1", "started", "tab\there"}, 1, true)},
      {"no marker",
       {{"session 1", "started", "tab\there", "last line"}, true, CommandEnd::Unfinished, 0}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    const TranscriptComparison comparison = compared(kListing, {row.first, finished({})});
    EXPECT_FALSE(comparison.matches);
    EXPECT_EQ(comparison.first_difference_line, 2u);
    EXPECT_NE(comparison.actual_text, kListing);
    EXPECT_NE(comparison.diff, "");
  }
}

TEST(TranscriptComparison, TheActualTranscriptKeepsWhatStillHoldsAndWritesWhatHappened) {
  const TranscriptComparison comparison = compared(
      "Lists sessions.\n"
      "  $ tarv list\n"
      "  session [0-9]+ (re)\n"
      "  started * (glob)\n"
      "  tab\\x09here (esc)\n"
      "  old line\n"
      "  [1]\n"
      "  $ printf 'x'\n"
      "  x (no-eol)\n"
      "  $ tarv status\n"
      "  ok\n"
      "  $ tarv pid\n"
      "  pid [0-9]+ (re)\n"
      "  [0]\n"
      "  $ tarv fail\n"
      "  [3]\n",
      {finished({"session 42", "started now", "tab\there", "new line", "extra\x01"}, 2),
       finished({"x"}, 0, true), finished({"not ok", "$ looks like a command"}, 0, true),
       finished({"pid 17"}, 0, true), finished({}, 0)});
  EXPECT_FALSE(comparison.matches);
  EXPECT_EQ(comparison.first_difference_line, 2u);
  EXPECT_EQ(comparison.actual_text,
            "Lists sessions.\n"
            "  $ tarv list\n"
            "  session [0-9]+ (re)\n"
            "  started * (glob)\n"
            "  tab\\x09here (esc)\n"
            "  new line\n"
            "  extra\\x01 (esc)\n"
            "  [2]\n"
            "  $ printf 'x'\n"
            "  x (no-eol)\n"
            "  $ tarv status\n"
            "  not ok\n"
            "  \\x24 looks like a command (esc) (no-eol)\n"
            "  $ tarv pid\n"
            "  pid [0-9]+ (re) (no-eol)\n"
            "  [0]\n"
            "  $ tarv fail\n");
  EXPECT_EQ(comparison.diff, R"(--- x.t
+++ x.t (actual)
@@ -3,14 +3,15 @@
   session [0-9]+ (re)
   started * (glob)
   tab\x09here (esc)
-  old line
-  [1]
+  new line
+  extra\x01 (esc)
+  [2]
   $ printf 'x'
   x (no-eol)
   $ tarv status
-  ok
+  not ok
+  \x24 looks like a command (esc) (no-eol)
   $ tarv pid
-  pid [0-9]+ (re)
+  pid [0-9]+ (re) (no-eol)
   [0]
   $ tarv fail
-  [3]
)");
  EXPECT_TRUE(comparison.notes.empty());
}

TEST(TranscriptComparison, APatternThatNoLongerFitsIsReplacedByTheLine) {
  const TranscriptComparison comparison = compared(
      "  $ tarv list\n"
      "  session [0-9]+ (re)\n"
      "  * done (glob)\n"
      "  a\\tb (esc)\n",
      {finished({"session none", "not finished", "a b"})});
  EXPECT_EQ(comparison.actual_text,
            "  $ tarv list\n"
            "  session none\n"
            "  not finished\n"
            "  a b\n");
}

TEST(TranscriptComparison, ACommandThatDidNotFinishIsNotedAndTheRestLoseTheirExpectations) {
  const TranscriptComparison comparison = compared(
      "  $ echo one\n"
      "  one\n"
      "  $ echo two; exit 4\n"
      "  two\n"
      "  $ echo three\n"
      "  three\n"
      "  $ false\n"
      "  [1]\n",
      {finished({"one"}),
       {{"two"}, false, CommandEnd::Unfinished, 0},
       {{}, false, CommandEnd::NotRun, 0},
       {{}, false, CommandEnd::NotRun, 0}});
  EXPECT_FALSE(comparison.matches);
  EXPECT_EQ(comparison.first_difference_line, 3u);
  EXPECT_EQ(comparison.actual_text,
            "  $ echo one\n"
            "  one\n"
            "  $ echo two; exit 4\n"
            "  two\n"
            "  $ echo three\n"
            "  $ false\n");
  EXPECT_EQ(comparison.notes,
            std::vector<std::string>{"x.t:3: the command did not finish: the shell ended or its "
                                     "output was cut while it ran; 2 commands after it did not "
                                     "run"});
}

TEST(TranscriptComparison, AFileWithoutCommandsMatchesNothingRun) {
  const TranscriptComparison comparison = compared("only prose\nno final line feed", {});
  EXPECT_TRUE(comparison.matches);
  EXPECT_EQ(comparison.actual_text, "only prose\nno final line feed");
}

}  // namespace
}  // namespace suite
