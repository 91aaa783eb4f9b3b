/*
 * Checks how decimal text turns into an unsigned number, and which reason comes back when it does
 * not. One table drives the 64-bit parser and compares value and reason for each row. A second
 * test moves the upper limit and tries the word-sized parser.
 */
#include "runner/core/number_parsing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace runner {
namespace {

// A row that parses has a value and an empty reason; a rejected row has no value and the reason
// expected.
struct NumberCase {
  std::string text;
  std::optional<std::uint64_t> value;
  std::string_view reason;
};

// The number of digits cannot decide overflow: the row with a leading zero has 21 digits and still
// equals the largest 64-bit value, while 18446744073709551616 has 20 and is one too many.
TEST(NumberParsing, SixtyFourBitValuesAndReasons) {
  const std::vector<NumberCase> cases = {
      {"0", 0, {}},
      {"+7", 7, {}},
      {"007", 7, {}},
      {"18446744073709551615", 18446744073709551615ULL, {}},
      {"+018446744073709551615", 18446744073709551615ULL, {}},
      {"18446744073709551616", std::nullopt, kTooLargeReason},
      {"99999999999999999999", std::nullopt, kTooLargeReason},
      {"", std::nullopt, kEmptyNumberReason},
      {"+", std::nullopt, kInvalidDigitReason},
      {"-", std::nullopt, kInvalidDigitReason},
      {"-1", std::nullopt, kInvalidDigitReason},
      {"-0", std::nullopt, kInvalidDigitReason},
      {"++1", std::nullopt, kInvalidDigitReason},
      {" 1", std::nullopt, kInvalidDigitReason},
      {"1 ", std::nullopt, kInvalidDigitReason},
      {"1_000", std::nullopt, kInvalidDigitReason},
      {"0x10", std::nullopt, kInvalidDigitReason},
      {"1e3", std::nullopt, kInvalidDigitReason},
      // A stray character is named even when the digits before it would overflow.
      {"99999999999999999999x", std::nullopt, kInvalidDigitReason},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE("text: \"" + c.text + "\"");
    const ParsedNumber parsed = parse_u64(c.text);
    EXPECT_EQ(parsed.value, c.value);
    EXPECT_EQ(parsed.reason, c.reason);
  }
}

TEST(NumberParsing, LimitIsInclusiveForAnyTargetWidth) {
  EXPECT_EQ(parse_unsigned("255", 255).value, 255u);
  EXPECT_EQ(parse_unsigned("256", 255).reason, kTooLargeReason);
  // The first three digits reach the limit exactly, so the check must also hold when a further
  // digit is taken in: 2550 is past 255.
  EXPECT_EQ(parse_unsigned("2550", 255).reason, kTooLargeReason);
  EXPECT_EQ(parse_word(std::to_string(std::numeric_limits<std::size_t>::max())).value,
            std::numeric_limits<std::size_t>::max());
}

}  // namespace
}  // namespace runner
