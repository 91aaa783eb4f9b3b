/*
 * Checks the reader that turns text with one JSON object per line into a map from case name to
 * milliseconds, or into a refusal message. Both outcomes come back in a variant, so two helpers
 * unwrap it: one wants the map and fails the test on a refusal, the other returns the message.
 * Accepted spellings and the exact wording of refusals are tested on text in memory;
 * read_timings_file is then tried on a missing file, a directory and a large file.
 */
#include "runner/records/timings_reader.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>

#include "testing/files.hpp"
#include "testing/scratch_dir.hpp"

namespace runner {
namespace {

using Milliseconds = std::map<std::string, double, std::less<>>;

// A refusal is recorded as a failure and an empty map returned, so the caller's comparison still
// runs; without the early return std::get would throw on the wrong alternative.
Milliseconds read_text(std::string_view text) {
  std::variant<CaseTimings, std::string> read = parse_timings(text, "t.jsonl");
  if (const auto* refused = std::get_if<std::string>(&read)) {
    ADD_FAILURE() << *refused;
    return {};
  }
  EXPECT_EQ(std::get<CaseTimings>(read).file, "t.jsonl");
  return std::get<CaseTimings>(read).milliseconds;
}

// The text returned for accepted input matches no expected refusal, so a row that is wrongly
// accepted fails and shows why.
std::string refusal_of(std::string_view text) {
  std::variant<CaseTimings, std::string> read = parse_timings(text, "t.jsonl");
  if (const auto* refused = std::get_if<std::string>(&read)) return *refused;
  return "<accepted>";
}

TEST(TimingsReader, ReadsTheLinesTheWriterWrites) {
  EXPECT_EQ(read_text("{\"name\":\"golden_deliver\",\"ms\":812}\n"
                      "{\"name\":\"golden_setup\",\"ms\":0}\n"),
            (Milliseconds{{"golden_deliver", 812}, {"golden_setup", 0}}));
  // An empty text is a valid file without cases, not a refusal.
  EXPECT_EQ(read_text(""), Milliseconds{});
}

// Durations may be fractions, exponents or minus zero: 2e3 gives 2000, and -0 compares equal to 0,
// so it passes where -1 is refused. The surrogate pair joins into U+1F600, four bytes in UTF-8 (f0
// 9f 98 80), while raw UTF-8 bytes in a name are kept as they are.
TEST(TimingsReader, AcceptsWhatJsonAllowsAndIgnoresWhatItDoesNotUse) {
  const std::string text =
      // Keys in either order, whitespace anywhere, a line without its final line feed.
      " { \"ms\" : 1.5 ,\t\"name\" : \"b\" }\r\n"
      "\n"
      "   \n"
      // Other keys with scalar values are ignored, whatever they are.
      "{\"name\":\"a\",\"outcome\":\"passed\",\"runs\":3,\"flaky\":false,\"seen\":true,"
      "\"note\":null,\"ms\":2e3}\n"
      // Escapes, a surrogate pair among them, read to the name they stand for.
      "{\"name\":\"q\\\"\\\\\\/\\t\\u00e9\\ud83d\\ude00\",\"ms\":-0}\n"
      "{\"name\":\"\xc3\xa9t\xc3\xa9\",\"ms\":0.25}";
  EXPECT_EQ(read_text(text), (Milliseconds{{"a", 2000},
                                           {"b", 1.5},
                                           {"q\"\\/\t\xc3\xa9\xf0\x9f\x98\x80", 0},
                                           {"\xc3\xa9t\xc3\xa9", 0.25}}));
}

TEST(TimingsReader, RefusesEachMalformedLineWithItsFileAndLine) {
  // Some rows are nearly valid: 1e999 overflows a double and is refused rather than read as
  // infinity, a surrogate pair in the wrong order counts as a lone surrogate, and the bytes ed a0
  // 80 would encode a surrogate, which UTF-8 forbids.
  const struct {
    std::string text;
    std::string refusal;
  } rows[] = {
      {"[1, 2]", "t.jsonl:1: not a JSON object"},
      {"name=a ms=1", "t.jsonl:1: not a JSON object"},
      {"\n\n{\"name\":\"a\"}", "t.jsonl:3: the key \"ms\" is missing"},
      {"{\"ms\":1}", "t.jsonl:1: the key \"name\" is missing"},
      {"{}", "t.jsonl:1: the key \"name\" is missing"},
      {"{\"name\":\"a\",\"ms\":-1}",
       "t.jsonl:1: \"ms\" is -1, should be a non-negative number of milliseconds"},
      {"{\"name\":\"a\",\"ms\":\"12\"}", "t.jsonl:1: \"ms\" should be a number"},
      {"{\"name\":\"a\",\"ms\":null}", "t.jsonl:1: \"ms\" should be a number"},
      {"{\"name\":7,\"ms\":1}", "t.jsonl:1: \"name\" should be a string"},
      {"{\"name\":\"a\",\"name\":\"b\",\"ms\":1}", "t.jsonl:1: the key \"name\" is given twice"},
      {"{\"name\":\"a\",\"ms\":1,\"ms\":2}", "t.jsonl:1: the key \"ms\" is given twice"},
      {"{\"name\":\"a\",\"ms\":1,\"tags\":[\"x\"]}",
       "t.jsonl:1: the value of \"tags\" is not a string, number, true, false or null"},
      {"{\"name\":\"a\",\"ms\":1,\"by\":{}}",
       "t.jsonl:1: the value of \"by\" is not a string, number, true, false or null"},
      {"{\"name\":\"a\",\"ms\":01}", "t.jsonl:1: expected `,` or `}` at column 19"},
      {"{\"name\":\"a\",\"ms\":1.}", "t.jsonl:1: expected a digit after the point at column 20"},
      {"{\"name\":\"a\",\"ms\":1e}", "t.jsonl:1: expected a digit in the exponent at column 20"},
      {"{\"name\":\"a\",\"ms\":1e999}", "t.jsonl:1: the number 1e999 is out of range"},
      {"{\"name\":\"a\",\"ms\":1,\"x\":nope}", "t.jsonl:1: expected a value at column 24"},
      {"{\"name\":\"a\" \"ms\":1}", "t.jsonl:1: expected `,` or `}` at column 13"},
      {"{\"name\":\"a\",\"ms\":1,}", "t.jsonl:1: expected a key in double quotes at column 20"},
      {"{name:\"a\",\"ms\":1}", "t.jsonl:1: expected a key in double quotes at column 2"},
      {"{\"name\" \"a\",\"ms\":1}", "t.jsonl:1: expected `:` after the key at column 9"},
      {"{\"name\":\"a\",\"ms\":1} {}",
       "t.jsonl:1: expected the end of the line after the object at column 21"},
      {"{\"name\":\"a\",\"ms\":1", "t.jsonl:1: expected `,` or `}` at column 19"},
      {"{\"name\":\"a", "t.jsonl:1: a string is not closed"},
      {"{\"name\":\"a\tb\",\"ms\":1}",
       "t.jsonl:1: a string holds the control character \\x09 unescaped"},
      {"{\"name\":\"a\\qb\",\"ms\":1}", "t.jsonl:1: a string holds the unknown escape \\q"},
      {"{\"name\":\"a\\u12\",\"ms\":1}", "t.jsonl:1: a \\u escape needs four hexadecimal digits"},
      {"{\"name\":\"\\ud83d\",\"ms\":1}", "t.jsonl:1: a string holds a lone surrogate"},
      {"{\"name\":\"\\ude00\\ud83d\",\"ms\":1}", "t.jsonl:1: a string holds a lone surrogate"},
      // A name twice, the second place told with the first.
      {"{\"name\":\"a\",\"ms\":1}\n{\"name\":\"b\",\"ms\":1}\n{\"name\":\"a\",\"ms\":2}\n",
       "t.jsonl:3: the case \"a\" is named twice (first on line 1)"},
      // Text that is not UTF-8, anywhere in the file, by the line and column of its first byte.
      {"{\"name\":\"a\",\"ms\":1}\n{\"name\":\"b\xff\",\"ms\":1}\n",
       "t.jsonl:2: not UTF-8: the byte \\xff at column 11"},
      {"{\"name\":\"a\",\"ms\":1}\n\n{\"name\":\"\xc3\",\"ms\":1}\n",
       "t.jsonl:3: not UTF-8: the byte \\xc3 at column 10"},
      {"{\"name\":\"\xed\xa0\x80\",\"ms\":1}", "t.jsonl:1: not UTF-8: the byte \\xed at column 10"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // The whole message is compared, so a change of wording in the reader must be made here too.
    EXPECT_EQ(refusal_of(row.text), row.refusal);
  }
}

TEST(TimingsReader, FileThatCannotBeReadIsRefusedWithTheSystemsWords) {
  const test_support::ScratchDir dir;
  const std::string missing = (dir.path() / "missing.jsonl").string();
  std::variant<CaseTimings, std::string> read = read_timings_file(missing);
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  EXPECT_EQ(std::get<std::string>(read),
            "cannot read " + missing + ": not found (os error 2): No such file or directory");

  // The path exists this time, so the failure is a different one: error 21 (EISDIR) instead of 2
  // (ENOENT).
  read = read_timings_file(dir.path().string());
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  EXPECT_EQ(std::get<std::string>(read), "cannot read " + dir.path().string() +
                                             ": is a directory (os error 21): Is a directory");
}

TEST(TimingsReader, ReadsAFileOfTenThousandCasesWhole) {
  const test_support::ScratchDir dir;
  const std::string path = (dir.path() / "timings.jsonl").string();
  std::string text;
  for (int i = 0; i < 10000; ++i) {
    // The names are distinct, as a repeated one would be refused. The text comes to about 308,000
    // bytes, so a read that ended early would lose cases.
    text += "{\"name\":\"case_" + std::to_string(i) + "\",\"ms\":" + std::to_string(i) + "}\n";
  }
  test_support::write_file(path, text);
  std::variant<CaseTimings, std::string> read = read_timings_file(path);
  // The streamed message is evaluated only when the assertion fails; on success, getting the
  // string alternative would throw.
  ASSERT_TRUE(std::holds_alternative<CaseTimings>(read)) << std::get<std::string>(read);
  const CaseTimings& timings = std::get<CaseTimings>(read);
  EXPECT_EQ(timings.file, path);
  EXPECT_EQ(timings.milliseconds.size(), 10000U);
  EXPECT_EQ(timings.milliseconds.at("case_9999"), 9999);
}

}  // namespace
}  // namespace runner
