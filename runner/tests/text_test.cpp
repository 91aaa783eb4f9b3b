#include "runner/formats/text.hpp"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
  struct Row {
    std::string_view input;
    std::string_view expected;
  };
  const Row rows[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      // A truncated three-byte sequence is one subpart, replaced once.
      {"\xE2\x82", "\xEF\xBF\xBD"},
      // Surrogates are ill-formed: ED A0 80 gives three replacements.
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // Overlong encodings and bytes that never start a sequence.
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF0\x9F\x98" "x", "\xEF\xBF\xBD" "x"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(utf8_lossy(row.input), row.expected) << testing::PrintToString(row.input);
    EXPECT_EQ(is_valid_utf8(row.input), row.input == row.expected);
  }
}

}  // namespace
}  // namespace runner
