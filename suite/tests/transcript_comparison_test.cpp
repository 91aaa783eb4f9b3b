/*
 * Holds transcript texts against hand-made command results and checks the verdict, the line of the
 * first difference, the rewritten text, the diff and the word of an early end. A text is first
 * parsed into commands with their expected lines, then compared with a list that has one result
 * per command, in file order. The rewritten text is the centre of it: it has to keep the
 * expectations that still hold exactly as written, and to parse again as the output that was
 * really seen. The tests share only constants and two small helpers, so their order does not
 * matter.
 */
#include "suite/transcripts/transcript_comparison.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace suite {
namespace {

// Builds the result of a command that ran to its end. Lines carry no line feed of their own;
// `no_eol` set to true says that the last one was printed without it, so {"x"} with true stands
// for the single byte x.
CommandRun finished(std::vector<std::string> lines, int status = 0, bool no_eol = false) {
  return {std::move(lines), no_eol, CommandEnd::Finished, status};
}

// The text must parse: `std::get` throws std::bad_variant_access when the parser returned its
// other alternative, which fails the test before anything is compared. The name "x.t" turns up
// again in the headers of the diff.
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
  // The text comes back byte for byte: the pattern lines are not replaced by "session 42" or
  // "started just now", and the written [0] is not dropped.
  EXPECT_EQ(comparison.actual_text, kListing);
  EXPECT_EQ(comparison.diff, "");
  EXPECT_EQ(comparison.early_end, std::nullopt);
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
    // The second command gets the result it expects, so a failure can come only from the first.
    const TranscriptComparison comparison = compared(kListing, {row.first, finished({})});
    EXPECT_FALSE(comparison.matches);
    // The number is that of the command's own line, not of the output or status line that differs.
    EXPECT_EQ(comparison.first_difference_line, 2u);
    EXPECT_NE(comparison.actual_text, kListing);
    EXPECT_NE(comparison.diff, "");
  }
}

// Five commands cover the cases side by side: the first changes in output and status, the second
// holds, the third changes in its lines, the fourth only loses its final line feed, and the fifth
// now succeeds.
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
  // The escaped tab stays \x09 as the file spelled it. A printed line that starts with "$ " would
  // read as a command, so its dollar sign becomes \x24 under an (esc) mark. The pid pattern still
  // fits and just gains (no-eol). In the last command the expected [3] goes and no [0] takes its
  // place, since a missing status line already means zero.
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
            "  \\x24 looks like a command (no-eol) (esc)\n"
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
+  \x24 looks like a command (no-eol) (esc)
   $ tarv pid
-  pid [0-9]+ (re)
+  pid [0-9]+ (re) (no-eol)
   [0]
   $ tarv fail
-  [3]
)");
  EXPECT_EQ(comparison.early_end, std::nullopt);
}

// "session none" has no digits, "not finished" does not end in " done", and "a b" has a space
// where the escape means a tab. The new lines are plain text, so they carry no mark.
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

// The commands after an early end have no output to stand for them: they keep what the file
// expects, and the end is told, so that nothing rewrites the file from such a run.
TEST(TranscriptComparison, AnEarlyEndKeepsTheCommandsThatDidNotRunAndIsTold) {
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
  // The text equals the file although the comparison does not match, because "two" was printed as
  // expected and the later commands keep their lines. Equal text alone is therefore no proof of a
  // match.
  EXPECT_EQ(comparison.actual_text,
            "  $ echo one\n"
            "  one\n"
            "  $ echo two; exit 4\n"
            "  two\n"
            "  $ echo three\n"
            "  three\n"
            "  $ false\n"
            "  [1]\n");
  EXPECT_EQ(comparison.early_end, (EarlyEnd{3, 5}));
}

// Lines are paired as the diff aligns them: a pattern line stays wherever its line still is,
// whatever was added or removed above or below it.
TEST(TranscriptComparison, PatternLinesSurviveLinesAddedAndRemovedAroundThem) {
  constexpr std::string_view kPatterns =
      "  $ tarv report\n"
      "  header\n"
      "  id \\d+ (re)\n"
      "  *.txt (glob)\n"
      "  a\\tb (esc)\n"
      "  footer\n";
  // Pairing by position would fail here: with "new header" on top, the digits pattern would meet
  // "header" and be lost, and so would the patterns after it. In the last row only the id pattern
  // goes, because its line is gone, while the two other patterns stay.
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::string rewritten;
  } table[] = {
      {"a line added at the top",
       {"new header", "header", "id 9", "notes.txt", "a\tb", "footer"},
       "  $ tarv report\n  new header\n  header\n  id \\d+ (re)\n  *.txt (glob)\n"
       "  a\\tb (esc)\n  footer\n"},
      {"a line added between patterns",
       {"header", "id 9", "between", "notes.txt", "a\tb", "footer"},
       "  $ tarv report\n  header\n  id \\d+ (re)\n  between\n  *.txt (glob)\n"
       "  a\\tb (esc)\n  footer\n"},
      {"a line removed above them",
       {"id 9", "notes.txt", "a\tb", "footer"},
       "  $ tarv report\n  id \\d+ (re)\n  *.txt (glob)\n  a\\tb (esc)\n  footer\n"},
      {"a pattern's line removed",
       {"header", "notes.txt", "a\tb", "footer", "more"},
       "  $ tarv report\n  header\n  *.txt (glob)\n  a\\tb (esc)\n  footer\n  more\n"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    const TranscriptComparison comparison = compared(kPatterns, {finished(row.lines)});
    EXPECT_FALSE(comparison.matches);
    EXPECT_EQ(comparison.actual_text, row.rewritten);
  }
}

// Whatever a command printed, the rewritten file reads back as that output: it parses, and
// holds against the same run.
TEST(TranscriptComparison, TheRewrittenFileReadsBackAsTheSameOutput) {
  // These outputs could be mistaken for the format's own syntax: commands, continuations, statuses
  // and marks. The row with the zero byte gives its length of 3, as a string built from the bare
  // literal would end at that byte and be empty.
  const struct {
    const char* what;
    CommandRun run;
  } table[] = {
      {"a lone $ without a line feed", finished({"$"}, 0, true)},
      {"a lone > without a line feed", finished({"a", ">"}, 0, true)},
      {"a line that looks like a command", finished({"$ rm -rf", "> more", "[3]"}, 0, false)},
      {"marks as text", finished({"x (re)", "y (glob)", "z (esc)", "w (no-eol)"}, 0, true)},
      {"marks as text, the last with a line feed", finished({"w (no-eol)", "v (esc)"}, 0)},
      {"an escaped line that ends in a mark", finished({"\x01 (no-eol)"}, 0, true)},
      {"bytes that are not text", finished({std::string("\0\r\xff", 3), "\t"}, 0, true)},
      {"an empty last line", finished({"a", ""}, 1)},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    const std::vector<CommandRun> runs = {row.run};
    // No row prints "old", so the first comparison has to write new lines for what the command
    // printed.
    const TranscriptComparison first = compared("  $ tarv x\n  old\n", runs);
    const auto reread = parse_transcript(first.actual_text, "x.t");
    // Stops the test with the unreadable text shown, before `std::get` below would throw on it.
    ASSERT_TRUE(std::holds_alternative<Transcript>(reread)) << first.actual_text;
    const TranscriptComparison second =
        compare_transcript(std::get<Transcript>(reread), runs, "x.t");
    // The same runs are used both times, so a match means that the written lines, the final line
    // feed and the status all came back with their meaning unchanged.
    EXPECT_TRUE(second.matches) << first.actual_text << second.diff;
  }
}

// Files of the format's convention write both marks "(no-eol) (esc)"; files of earlier versions
// "(esc) (no-eol)". Both read, each stays as written, and a new line takes the convention's.
TEST(TranscriptComparison, BothOrdersOfTheMarksReadAndTheConventionalOneIsWritten) {
  constexpr std::string_view kBoth =
      "  $ printf 'a\\001'\n"
      "  a\\x01 (no-eol) (esc)\n"
      "  $ printf 'b\\001'\n"
      "  b\\x01 (esc) (no-eol)\n"
      "  $ printf 'c\\001'\n"
      "  old\n";
  const TranscriptComparison comparison = compared(
      kBoth,
      {finished({"a\x01"}, 0, true), finished({"b\x01"}, 0, true), finished({"c\x01"}, 0, true)});
  EXPECT_EQ(comparison.first_difference_line, 5u);
  EXPECT_EQ(comparison.actual_text,
            "  $ printf 'a\\001'\n"
            "  a\\x01 (no-eol) (esc)\n"
            "  $ printf 'b\\001'\n"
            "  b\\x01 (esc) (no-eol)\n"
            "  $ printf 'c\\001'\n"
            "  c\\x01 (no-eol) (esc)\n");
}

// With no commands and no results there is nothing to differ. The prose is given back as it is,
// and no line feed is added at its end.
TEST(TranscriptComparison, AFileWithoutCommandsMatchesNothingRun) {
  const TranscriptComparison comparison = compared("only prose\nno final line feed", {});
  EXPECT_TRUE(comparison.matches);
  EXPECT_EQ(comparison.actual_text, "only prose\nno final line feed");
}

}  // namespace
}  // namespace suite
