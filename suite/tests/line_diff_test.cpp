/*
 * Checks unified_diff() in three ways: against diffs written out in full, by applying random diffs
 * back to the golden text, and on a huge input whose diff must stay short. The diff() helper fixes
 * the two file labels, so cases differ only in their texts and limits. For the random texts,
 * patched() replays the diff independently, which tests hunk positions and line feeds without an
 * expected diff to compare with.
 */
#include "suite/golden_files/line_diff.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

namespace suite {
namespace {

/// The numbered lines first..last, each with its line feed.
std::string numbered(int first, int last) {
  std::string text;
  for (int n = first; n <= last; ++n) text += "line " + std::to_string(n) + "\n";
  return text;
}

std::string diff(std::string_view expected, std::string_view actual, DiffLimits limits = {}) {
  return unified_diff(expected, actual, "golden/x.stdout", "actual", limits);
}

TEST(LineDiff, ShapesOfDifference) {
  const struct {
    const char* what;
    // The texts are std::string because one row holds a zero byte, which would end a C string;
    // that row passes its length, 15, explicitly.
    std::string expected;
    std::string actual;
    std::string diff;
  } table[] = {
      {"equal texts", "a\nb\n", "a\nb\n", ""},
      {"both empty", "", "", ""},
      {"a line added in the middle", "a\nb\nc\n", "a\nb\nnew\nc\n",
       "--- golden/x.stdout\n+++ actual\n@@ -1,3 +1,4 @@\n a\n b\n+new\n c\n"},
      {"a line removed at the start", "gone\na\nb\n", "a\nb\n",
       "--- golden/x.stdout\n+++ actual\n@@ -1,3 +1,2 @@\n-gone\n a\n b\n"},
      {"changed lines: removed ones before added ones", "a\nb\nc\nd\n", "a\nB\nC\nd\n",
       "--- golden/x.stdout\n+++ actual\n@@ -1,4 +1,4 @@\n a\n-b\n-c\n+B\n+C\n d\n"},
      {"text against empty golden", "", "x\ny\n",
       "--- golden/x.stdout\n+++ actual\n@@ -0,0 +1,2 @@\n+x\n+y\n"},
      {"nothing where the golden has text", "x\ny\n", "",
       "--- golden/x.stdout\n+++ actual\n@@ -1,2 +0,0 @@\n-x\n-y\n"},
      {"CRLF against LF", "x\r\ny\r\n", "x\ny\n",
       "--- golden/x.stdout\n+++ actual\n@@ -1,2 +1,2 "
       "@@\n-x\xE2\x90\x8D\n-y\xE2\x90\x8D\n+x\n+y\n"},
      {"a lone CR inside a line", "a b\n", "a\rb\n",
       "--- golden/x.stdout\n+++ actual\n@@ -1,1 +1,1 @@\n-a b\n+a\xE2\x90\x8D"
       "b\n"},
      {"missing final newline in the actual output", "x\ny\n", "x\ny",
       "--- golden/x.stdout\n+++ actual\n@@ -1,2 +1,2 @@\n x\n-y\n+y\n"
       "\\ No newline at end of file\n"},
      {"missing final newline in the golden file", "x", "x\n",
       "--- golden/x.stdout\n+++ actual\n@@ -1,1 +1,1 @@\n-x\n\\ No newline at end of file\n+x\n"},
      {"unchanged last line without a newline is context", "a\nz", "b\nz",
       "--- golden/x.stdout\n+++ actual\n@@ -1,2 +1,2 @@\n-a\n+b\n z\n"
       "\\ No newline at end of file\n"},
      {"bytes that are not text", "ok\n", std::string("ok\xFF\x00\x1B[1m\x7F\tend\xC3\n", 15),
       "--- golden/x.stdout\n+++ actual\n@@ -1,1 +1,1 @@\n-ok\n"
       "+ok\\xff\\x00\\x1b[1m\\x7f\tend\\xc3\n"},
      {"well-formed UTF-8 is shown as it is", "caf\xC3\xA9\n", "caf\xE2\x82\xAC \xF0\x9F\x98\x80\n",
       "--- golden/x.stdout\n+++ actual\n@@ -1,1 +1,1 @@\n-caf\xC3\xA9\n"
       "+caf\xE2\x82\xAC \xF0\x9F\x98\x80\n"},
      {"a surrogate's encoding is not text", "a\n", "\xED\xA0\x80\n",
       "--- golden/x.stdout\n+++ actual\n@@ -1,1 +1,1 @@\n-a\n+\\xed\\xa0\\x80\n"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(diff(row.expected, row.actual), row.diff);
  }
}

TEST(LineDiff, HunksKeepThreeLinesOfContextAndMergeCloseChanges) {
  // Line 4 and line 20 changed: far apart, two hunks, each with three lines around it.
  std::string far = numbered(1, 25);
  far.replace(far.find("line 4\n"), 7, "LINE 4\n");
  far.replace(far.find("line 20\n"), 8, "LINE 20\n");
  EXPECT_EQ(diff(numbered(1, 25), far), R"(--- golden/x.stdout
+++ actual
@@ -1,7 +1,7 @@
 line 1
 line 2
 line 3
-line 4
+LINE 4
 line 5
 line 6
 line 7
@@ -17,7 +17,7 @@
 line 17
 line 18
 line 19
-line 20
+LINE 20
 line 21
 line 22
 line 23
)");
  // Six unchanged lines between two changes still belong to one hunk, seven part them; line
  // numbers on the actual side follow the lines added before.
  std::string six_apart = numbered(1, 20);
  six_apart.replace(six_apart.find("line 5\n"), 7, "added\nline 5\n");
  six_apart.replace(six_apart.find("line 11\n"), 8, "");
  EXPECT_EQ(diff(numbered(1, 20), six_apart), R"(--- golden/x.stdout
+++ actual
@@ -2,13 +2,13 @@
 line 2
 line 3
 line 4
+added
 line 5
 line 6
 line 7
 line 8
 line 9
 line 10
-line 11
 line 12
 line 13
 line 14
)");
  std::string seven_apart = numbered(1, 20);
  seven_apart.replace(seven_apart.find("line 5\n"), 7, "added\nline 5\n");
  seven_apart.replace(seven_apart.find("line 12\n"), 8, "");
  EXPECT_EQ(diff(numbered(1, 20), seven_apart), R"(--- golden/x.stdout
+++ actual
@@ -2,6 +2,7 @@
 line 2
 line 3
 line 4
+added
 line 5
 line 6
 line 7
@@ -9,7 +10,6 @@
 line 9
 line 10
 line 11
-line 12
 line 13
 line 14
 line 15
)");
}

TEST(LineDiff, LongDiffsAndLongLinesAreCutWithWhatWasLeftOut) {
  // File and hunk headers do not count against the limit: four of ten lines are shown, six
  // reported. The hunk header still gives the full count.
  EXPECT_EQ(diff("", numbered(1, 10), {.lines = 4, .line_bytes = 512}), R"(--- golden/x.stdout
+++ actual
@@ -0,0 +1,10 @@
+line 1
+line 2
+line 3
+line 4
... 6 more lines of the diff left out
)");
  // A hunk that starts after the limit is left out whole, its header too.
  std::string two_hunks = numbered(1, 30);
  two_hunks.replace(two_hunks.find("line 1\n"), 7, "LINE 1\n");
  two_hunks.replace(two_hunks.find("line 30\n"), 8, "LINE 30\n");
  EXPECT_EQ(diff(numbered(1, 30), two_hunks, {.lines = 5, .line_bytes = 512}),
            R"(--- golden/x.stdout
+++ actual
@@ -1,4 +1,4 @@
-line 1
+LINE 1
 line 2
 line 3
 line 4
... 5 more lines of the diff left out
)");
  // The long line has 1001 bytes, 10 shown and 991 reported, so the final \xFF counts as one byte
  // and not as its escaped spelling.
  EXPECT_EQ(diff("short\n", std::string(1000, 'x') + "\xFF\n", {.lines = 100, .line_bytes = 10}),
            "--- golden/x.stdout\n+++ actual\n@@ -1,1 +1,1 @@\n-short\n"
            "+xxxxxxxxxx ... (991 more bytes)\n");
}

/// Applies a unified diff made with room for everything to `expected`; what comes out must be
/// the actual text. Only for texts of letters and line feeds, which the diff shows unescaped.
std::string patched(const std::string& expected, const std::string& unified) {
  std::vector<std::string> old_lines;
  std::istringstream old_stream(expected);
  for (std::string line; std::getline(old_stream, line);) old_lines.push_back(line + "\n");
  // getline does not tell whether the last line had a line feed, so the one added above is taken
  // off again.
  if (!expected.empty() && expected.back() != '\n') old_lines.back().pop_back();

  std::istringstream diff_stream(unified);
  std::string line;
  std::getline(diff_stream, line);  // ---
  std::getline(diff_stream, line);  // +++
  std::string result;
  std::size_t next_old = 0;  // lines of the expected text taken so far
  bool after_added = false;
  while (std::getline(diff_stream, line)) {
    if (line.rfind("@@ -", 0) == 0) {
      std::size_t start = std::stoul(line.substr(4));
      const std::size_t count = std::stoul(line.substr(line.find(',') + 1));
      // Hunk starts count from 1, next_old from 0. With a count of 0 the start already names the
      // number of old lines before the insertion: "-0,0" stays 0, where subtracting would wrap
      // around.
      if (count > 0) --start;
      if (start > old_lines.size() || start < next_old) {
        ADD_FAILURE() << "hunk out of place: " << line;
        return result;
      }
      while (next_old < start) result += old_lines[next_old++];
      continue;
    }
    if (line == "\\ No newline at end of file") {
      // Only an added line got a line feed here that it should not have; old_lines already holds a
      // last line without one.
      if (after_added) result.pop_back();
      continue;
    }
    after_added = false;
    // Context and removed lines each use up an old line, added ones do not.
    if (line[0] != '+' && next_old >= old_lines.size()) {
      ADD_FAILURE() << "the diff runs past the golden text: " << line;
      return result;
    }
    switch (line[0]) {
      case ' ':
        result += old_lines[next_old++];
        break;
      case '-':
        ++next_old;
        break;
      case '+':
        result += line.substr(1) + "\n";
        after_added = true;
        break;
      default:
        ADD_FAILURE() << "unexpected diff line: " << line;
    }
  }
  while (next_old < old_lines.size()) result += old_lines[next_old++];
  return result;
}

TEST(LineDiff, ApplyingTheDiffToTheGoldenTextGivesTheActualOne) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(20240601);
  const auto text = [&random] {
    std::string made;
    const int lines = static_cast<int>(random() % 25);
    // Four letters make equal lines frequent, so the diff has context to find.
    for (int i = 0; i < lines; ++i) made += std::string(1, "abcd"[random() % 4]) + "\n";
    // Now and then a last line without its line feed.
    if (random() % 4 == 0) made += "e";
    return made;
  };
  for (int round = 0; round < 500; ++round) {
    const std::string expected = text();
    const std::string actual = text();
    SCOPED_TRACE("expected:\n" + expected + "\nactual:\n" + actual);
    // Each text has at most 25 lines, so nothing is cut; patched() needs the whole diff.
    const std::string unified = diff(expected, actual, {.lines = 1000, .line_bytes = 100});
    EXPECT_EQ(unified.empty(), expected == actual);
    if (!unified.empty()) {
      EXPECT_EQ(patched(expected, unified), actual) << unified;
    }
  }
}

TEST(LineDiff, MegabytesThatDifferEverywhereGiveABoundedDiff) {
  // Past its bound the diff takes what is left as removed and added; the text stays bounded.
  std::string golden;
  std::string actual;
  for (int n = 0; n < 100000; ++n) {
    golden += "golden line " + std::to_string(n) + "\n";
    actual += "actual line " + std::to_string(n * 7) + "\n";
  }
  const std::string unified = diff(golden, actual);
  EXPECT_EQ(unified.rfind("--- golden/x.stdout\n+++ actual\n@@ -1,100000 +1,100000 @@\n", 0), 0u);
  EXPECT_LT(unified.size(), 4000u);
  // The 200000 removed and added lines less the 100 shown by default.
  EXPECT_NE(unified.find("\n... 199900 more lines of the diff left out\n"), std::string::npos)
      << unified.substr(unified.size() - 200);
}

}  // namespace
}  // namespace suite
