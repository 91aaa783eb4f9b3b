/*
 * Checks the two directions of the escaped line format against each other and against fixed
 * tables. `decode_escaped_line` turns text into bytes or an error, `encode_escaped_line` does the
 * reverse, and `needs_escaped_line` says whether a line calls for the escaped form. Whatever is
 * encoded must decode to the same bytes.
 */
#include "suite/transcripts/escaped_line.hpp"

#include <gtest/gtest.h>

#include <string>

namespace suite {
namespace {

using namespace std::string_literals;

// Folds both outcomes into one string, so that a single table column can hold either the decoded
// bytes or the expected error.
std::string decoded(std::string_view text) {
  auto result = decode_escaped_line(text);
  if (const auto* error = std::get_if<EscapeError>(&result)) return "error: " + error->message;
  return std::get<std::string>(result);
}

// Text is read from left to right: in `\\x00` the first two characters make one backslash, and the
// x00 after it is plain text. Bytes that are not valid UTF-8 pass through unchanged. The `s`
// suffix keeps a literal from ending at its NUL byte.
TEST(EscapedLine, DecodesItsFourEscapes) {
  const struct {
    std::string text;
    std::string bytes;
  } table[] = {
      {"plain", "plain"},
      {"a\\tb\\rc", "a\tb\rc"},
      {"\\x00\\x1b\\xFF\\xfe", "\0\x1b\xff\xfe"s},
      {"back\\\\slash \\\\x00", "back\\slash \\x00"},
      {"caf\xC3\xA9 \xFF", "caf\xC3\xA9 \xFF"},
      {"\\x", "error: \\x: \\x takes two hexadecimal digits"},
      {"\\x4", "error: \\x4: \\x takes two hexadecimal digits"},
      {"\\x4g", "error: \\x4g: \\x takes two hexadecimal digits"},
      {"\\n", "error: unknown escape \\n: the escapes are \\t, \\r, \\xNN and \\\\"},
      {"end\\", "error: a backslash ends the line: write \\\\ for a backslash"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(decoded(row.text), row.bytes);
  }
}

// Changed text and the need for escaping are separate answers: `a\b` has its backslash doubled yet
// needs no escaping, while `a (re)` stays as it is and does. Validity alone does not decide
// either: C2 85 is valid UTF-8 but a control character, so it is escaped, while the no-break space
// C2 A0 is kept.
TEST(EscapedLine, EncodesWhatIsNotPrintableText) {
  const struct {
    std::string line;
    std::string text;
    bool needs_escape;
  } table[] = {
      {"plain text", "plain text", false},
      {"a\\b", "a\\\\b", false},
      {"tab\there", "tab\\there", true},
      {"crlf\r", "crlf\\r", true},
      {"\0\x01\x1b[0m\x7f"s, "\\x00\\x01\\x1b[0m\\x7f", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       false},
      {"bad \xFF\xC3", "bad \\xff\\xc3", true},
      {"surrogate \xED\xA0\x80", "surrogate \\xed\\xa0\\x80", true},
      {"C1 \xC2\x85 control", "C1 \\xc2\\x85 control", true},
      {"\xC2\xA0 no-break space", "\xC2\xA0 no-break space", false},
      // Lines that would read as a command, a continuation or a status once indented.
      {"$ echo", "\\x24 echo", true},
      {"> more", "\\x3e more", true},
      {"[1]", "\\x5b1]", true},
      {"$", "\\x24", false},
      {">", "\\x3e", false},
      {"[one]", "[one]", false},
      // Lines whose end would read as a suffix.
      {"a (re)", "a (re)", true},
      {"a (glob)", "a (glob)", true},
      {"a (esc)", "a (esc)", true},
      {"a (no-eol)", "a\\x20(no-eol)", true},
      {"a (re) b", "a (re) b", false},
  };
  for (const auto& row : table) {
    // Printing the line this way shows control and invalid bytes in readable form when a row
    // fails.
    SCOPED_TRACE(testing::PrintToString(row.line));
    EXPECT_EQ(encode_escaped_line(row.line), row.text);
    EXPECT_EQ(needs_escaped_line(row.line), row.needs_escape);
    EXPECT_EQ(decoded(encode_escaped_line(row.line)), row.line);
  }
}

TEST(EscapedLine, EveryByteSurvivesEncodingAndDecoding) {
  // The counter is an int because a char could not reach 256, and the loop would not end.
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  EXPECT_EQ(decoded(encode_escaped_line(every_byte)), every_byte);
  // Each byte is also tried as a whole line, since the encoding depends on position: `$` is
  // escaped at the start of a line but not in the middle of a longer one.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string line(1, static_cast<char>(byte));
    EXPECT_EQ(decoded(encode_escaped_line(line)), line) << byte;
  }
}

}  // namespace
}  // namespace suite
