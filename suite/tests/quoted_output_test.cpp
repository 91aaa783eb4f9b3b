/*
 * Checks how output bytes are cut to a bound, as text and as a list of byte values. The text form
 * cuts between characters and the list form between bytes, so the two can count different
 * remainders for one input.
 */
#include "suite/tool_runs/quoted_output.hpp"

#include <gtest/gtest.h>

#include <string>

namespace suite {
namespace {

struct Quoted {
  const char* what;
  std::string bytes;
  std::size_t bound;
  const char* text;
  const char* list;
};

TEST(QuotedOutput, WithinTheBoundAllIsQuotedAndBeyondItTheRestIsCounted) {
  // For the row with the euro sign, 7 bytes with a bound of 4, the text stops after "abc" and
  // counts 4 left, while the list still shows 226 and counts 3.
  const Quoted table[] = {
      {"empty", "", 4, "", "[]"},
      {"at the bound", "abcd", 4, "abcd", "[97, 98, 99, 100]"},
      {"one byte beyond", "abcde", 4, "abcd\n(1 more bytes not shown)",
       "[97, 98, 99, 100, ...] (1 more bytes not shown)"},
      {"a character across the cut is left out whole", "abc\xE2\x82\xAC!", 4,
       "abc\n(4 more bytes not shown)", "[97, 98, 99, 226, ...] (3 more bytes not shown)"},
      {"ill-formed bytes within the bound", "\xFF\xFEz", 4, "\xEF\xBF\xBD\xEF\xBF\xBDz",
       "[255, 254, 122]"},
      {"continuation bytes only", std::string(6, '\x80'), 4,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\n(2 more bytes not shown)",
       "[128, 128, 128, 128, ...] (2 more bytes not shown)"},
      {"a bound of nothing", "ab", 0, "\n(2 more bytes not shown)",
       "[...] (2 more bytes not shown)"},
  };
  for (const Quoted& row : table) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(quoted_text(row.bytes, row.bound), row.text);
    EXPECT_EQ(quoted_byte_list(row.bytes, row.bound), row.list);
  }
}

TEST(QuotedOutput, TheDefaultBoundIsSixtyFourKibibytesOfEachOutput) {
  const std::string within(kQuotedOutputBytes, 'y');
  EXPECT_EQ(quoted_text(within), within);
  EXPECT_EQ(quoted_text(within + "yes"), within + "\n(3 more bytes not shown)");
  // The list ends in its closing bracket, so the ellipsis goes in one place before the end.
  EXPECT_EQ(quoted_byte_list(within + "\n"),
            byte_list(within).insert(byte_list(within).size() - 1, ", ...") +
                " (1 more bytes not shown)");
}

}  // namespace
}  // namespace suite
