/*
 * Checks the UTF-8 helpers against tables of hand-written bytes. Lossy conversion and the validity
 * check share one table, so the two cannot drift apart in what they call ill-formed. Encoding, the
 * length read from a lead byte and the length of a sequence at an offset have a table each.
 */
#include "runner/core/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runner {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
  struct Row {
    std::string_view input;
    std::string_view expected;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: "\xFFb" would
  // be one escape. In the last row F4 allows only 80 to 8F next, so 90 ends the subpart and each
  // of the four bytes is replaced alone.
  const Row rows[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      // A truncated three-byte sequence is one subpart, replaced once.
      {"\xE2\x82", "\xEF\xBF\xBD"},
      // Surrogates are ill-formed: ED A0 80 gives three replacements.
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // Overlong encodings and bytes that never start a sequence.
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF0\x9F\x98"
       "x",
       "\xEF\xBF\xBD"
       "x"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(utf8_lossy(row.input), row.expected) << testing::PrintToString(row.input);
    // Text is valid exactly when the lossy conversion leaves it unchanged.
    EXPECT_EQ(is_valid_utf8(row.input), row.input == row.expected);
  }
}

TEST(AppendUtf8, EncodesEachCodePointInTheShortestSequence) {
  const struct {
    char32_t code_point;
    std::string bytes;
  } rows[] = {
      {U'\0', std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& row : rows) {
    // Starting from "x" shows that the bytes are appended and what was there stays.
    std::string out = "x";
    append_utf8(out, row.code_point);
    EXPECT_EQ(out, "x" + row.bytes) << static_cast<std::uint32_t>(row.code_point);
  }
}

// The lead byte alone decides, with no check of validity: 0x80 and 0xFF start nothing well-formed,
// yet give 1 and 4.
TEST(Utf8LeadLength, TellsTheSequenceLengthByTheLeadBytesHighBits) {
  const struct {
    unsigned char lead;
    std::size_t length;
  } table[] = {{0x00, 1}, {'a', 1},  {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2},
               {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xFF, 4}};
  for (const auto& row : table) EXPECT_EQ(utf8_lead_length(row.lead), row.length) << +row.lead;
}

TEST(Utf8SequenceLength, IsTheLengthOfAWellFormedSequenceOrZero) {
  const struct {
    std::string_view text;
    std::size_t at;
    std::size_t length;
  } table[] = {
      {"a", 0, 1},
      {std::string_view("\0", 1), 0, 1},
      {"x\xC3\xA9", 1, 2},
      {"\xE2\x82\xAC", 0, 3},
      {"\xF0\x9F\x98\x80", 0, 4},
      {"\xF0\x9F\x98", 0, 0},  // cut short
      {"\xC3\xA9", 1, 0},      // a continuation byte starts nothing
      {"\xC0\xAF", 0, 0},      // overlong
      {"\xED\xA0\x80", 0, 0},  // a surrogate
      {"\xFF", 0, 0},
      {"a", 1, 0},  // past the end
  };
  for (const auto& row : table) {
    EXPECT_EQ(utf8_sequence_length(row.text, row.at), row.length)
        << testing::PrintToString(row.text) << " at " << row.at;
  }
}

}  // namespace
}  // namespace runner
