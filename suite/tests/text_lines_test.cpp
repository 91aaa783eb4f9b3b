/*
 * Checks the cutting of text into lines at line feeds alone, so a carriage return stays in its
 * line.
 */
#include "suite/transcripts/text_lines.hpp"

#include <gtest/gtest.h>

#include <string>

namespace suite {
namespace {

// Empty text has no lines and counts as ended, while a lone line feed gives one empty line.
TEST(TextLines, CutsAtLineFeedsAndTellsAMissingLastOne) {
  const struct {
    std::string text;
    std::vector<std::string_view> lines;
    bool ends_with_newline;
  } table[] = {
      {"", {}, true},
      {"\n", {""}, true},
      {"a", {"a"}, false},
      {"a\nb\n", {"a", "b"}, true},
      {"a\n\nb", {"a", "", "b"}, false},
      {"a\r\n", {"a\r"}, true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.text));
    const TextLines split = text_lines(row.text);
    EXPECT_EQ(split.lines, row.lines);
    EXPECT_EQ(split.ends_with_newline, row.ends_with_newline);
  }
}

}  // namespace
}  // namespace suite
