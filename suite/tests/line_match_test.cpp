/*
 * Holds tables of expected text and actual output against match_line and glob_matches. match_line
 * takes an expected line with its kind and the line really printed, and reports both whether they
 * match and a problem when the expected text itself cannot be read. A plain mismatch is therefore
 * told apart from a broken pattern.
 */
#include "suite/transcripts/line_match.hpp"

#include <gtest/gtest.h>

#include <string>

namespace suite {
namespace {

TEST(LineMatch, HoldsEachKindAgainstTheActualLine) {
  const struct {
    ExpectedKind kind;
    std::string text;
    // The byte \xFF stands in a literal of its own in the rows below, apart from the b after it: b
    // is a hex digit, so "\xFFb" would be read as one escape too large for a char.
    std::string actual;
    bool matches;
  } table[] = {
      {ExpectedKind::Literal, "a b", "a b", true},
      {ExpectedKind::Literal, "a b", "a b ", false},
      {ExpectedKind::Literal, "a.*", "abc", false},
      {ExpectedKind::Regex, "a.c", "abc", true},
      // The whole line, not a part of it.
      {ExpectedKind::Regex, "b", "abc", false},
      {ExpectedKind::Regex, "ab", "abc", false},
      {ExpectedKind::Regex, "pid [0-9]+", "pid 4711", true},
      {ExpectedKind::Regex, "pid [0-9]+", "pid 4711x", false},
      {ExpectedKind::Regex, "a|b", "b", true},
      {ExpectedKind::Regex, "caf.", "caf\xC3\xA9", true},
      // A line that is not UTF-8 is matched byte by byte.
      {ExpectedKind::Regex, "a.b",
       "a\xFF"
       "b",
       true},
      {ExpectedKind::Regex, "^. x", "\x80 x", true},
      {ExpectedKind::Regex, "^.. x", "\x80 x", false},
      {ExpectedKind::Regex, "a\\Cb",
       "a\xFF"
       "b",
       true},
      {ExpectedKind::Regex, "@CASE_HOME@/x", "@CASE_HOME@/x", true},
      {ExpectedKind::Glob, "*.txt", "list.txt", true},
      {ExpectedKind::Glob, "*.txt", "list.txt.bak", false},
      {ExpectedKind::Escaped, "a\\tb", "a\tb", true},
      {ExpectedKind::Escaped, "a\\tb", "a\\tb", false},
      {ExpectedKind::Escaped, "\\xff", "\xff", true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.text + " against " + row.actual);
    const LineMatch match = match_line({1, row.text, row.kind, false}, row.actual);
    EXPECT_EQ(match.matches, row.matches);
    EXPECT_EQ(match.problem, std::nullopt);
  }
}

TEST(LineMatch, APatternThatCannotBeReadIsAProblemNotAMatch) {
  // The actual line is the same text as the broken pattern, so a fallback to literal comparison
  // would show up here as a match.
  const LineMatch regex = match_line({1, "(unclosed", ExpectedKind::Regex, false}, "(unclosed");
  EXPECT_FALSE(regex.matches);
  EXPECT_EQ(regex.problem, "invalid regular expression: missing ): (unclosed");

  // Escaped text refuses \q, while a glob takes a backslash before an ordinary character as
  // itself.
  const LineMatch escaped = match_line({1, "\\q", ExpectedKind::Escaped, false}, "\\q");
  EXPECT_FALSE(escaped.matches);
  EXPECT_EQ(escaped.problem, "unknown escape \\q: the escapes are \\t, \\r, \\xNN and \\\\");
}

// A star may have to give up its first choice: in a*b*c over abbbcbc the first c is followed by
// bc, so the second star must stretch to the last c. The row of many a's holds no b, which a
// matcher trying each split of each star would learn only after a great many steps.
TEST(GlobMatch, StarsQuestionMarksAndEscapes) {
  const struct {
    std::string pattern;
    std::string text;
    bool matches;
  } table[] = {
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"*", "anything at all", true},
      {"a*", "a", true},
      {"a*b", "axxb", true},
      {"a*b", "axxbx", false},
      {"a*b*c", "abbbcbc", true},
      {"a*b*c", "acb", false},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"???", "abc", true},
      // "?" is one character: a whole UTF-8 sequence, or a byte that starts none.
      {"caf?", "caf\xC3\xA9", true},
      {"caf??", "caf\xC3\xA9", false},
      {"?", "\xFF", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"\\?", "?", true},
      {"\\?", "a", false},
      {"\\\\", "\\", true},
      // A backslash before anything else is itself.
      {"a\\b", "a\\b", true},
      {"end\\", "end\\", true},
      {"[abc]", "[abc]", true},
      {"[abc]", "a", false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.pattern + " against " + row.text);
    EXPECT_EQ(glob_matches(row.pattern, row.text), row.matches);
  }
}

}  // namespace
}  // namespace suite
