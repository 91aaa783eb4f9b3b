/*
 * Pins the exact text of three quoting helpers, for single bytes, shell words and debug strings.
 */
#include "runner/core/quoting.hpp"

#include <gtest/gtest.h>

#include <string>

namespace runner {
namespace {

TEST(HexEscape, WritesTwoLowercaseDigits) {
  EXPECT_EQ(hex_escape(0x00), "\\x00");
  EXPECT_EQ(hex_escape(0x1B), "\\x1b");
  EXPECT_EQ(hex_escape(0xFF), "\\xff");
}

TEST(ShellQuote, MakesOneWordOfAnyText) {
  EXPECT_EQ(shell_quote("/p/target/debug/tarv"), "'/p/target/debug/tarv'");
  // A single quote closes the word, is added escaped, and the word reopens: `it's` becomes
  // `it'\''s`.
  EXPECT_EQ(shell_quote("/my proj/it's $HOME`x`"), R"('/my proj/it'\''s $HOME`x`')");
  EXPECT_EQ(shell_quote(""), "''");
}

TEST(DebugQuoted, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(debug_quoted("a\"b\\c\r\n\t\x01\x7f é"), R"("a\"b\\c\r\n\t\u{1}\u{7f} é")");
}

}  // namespace
}  // namespace runner
