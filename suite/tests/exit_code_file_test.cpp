/*
 * Checks how the text of an exit code file becomes a 32-bit number or an error kind. Two tables
 * feed parse_exit_code, whose variant holds either the value or the ExitCodeError, and each row
 * names the alternative it expects. The remaining tests pin the wording of the errors and the
 * trimming of bytes that are not valid UTF-8.
 */
#include "suite/golden_files/exit_code_file.hpp"

#include <gtest/gtest.h>

namespace suite {
namespace {

struct Accepted {
  std::string_view content;
  std::int32_t value;
};

TEST(ExitCodeFile, AcceptsSignedDecimalsWithSurroundingWhiteSpace) {
  // A hex escape takes in every hex digit after it, so "\xA0" and "5" stay separate literals:
  // joined, they would read as \xA05.
  const Accepted table[] = {
      {"0", 0},
      {"0\n", 0},
      {"0\r\n", 0},
      {" -1 ", -1},
      {"+3", 3},
      {"007", 7},
      {"\t\v\f 42 \n\n", 42},
      {"\xC2\xA0"
       "5"
       "\xE3\x80\x80",
       5},  // no-break space, ideographic space
      {"\xE2\x80\xA8"
       "6"
       "\xC2\x85",
       6},  // line separator, next line
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-0", 0},
      {"000000000000000000001", 1},
  };
  for (const Accepted& row : table) {
    const auto parsed = parse_exit_code(row.content);
    // Fatal on purpose: std::get on the wrong alternative would throw, while a mere wrong value
    // lets the later rows run.
    ASSERT_TRUE(std::holds_alternative<std::int32_t>(parsed)) << "content: " << row.content;
    EXPECT_EQ(std::get<std::int32_t>(parsed), row.value) << "content: " << row.content;
  }
}

struct Rejected {
  std::string_view content;
  ExitCodeError error;
};

TEST(ExitCodeFile, RejectsEverythingElseWithItsKind) {
  // White space alone counts as empty, but a sign without digits is an invalid digit. The range
  // rows start one past each limit, and twenty nines overflow even 64 bits.
  const Rejected table[] = {
      {"", ExitCodeError::Empty},
      {" \r\n\t", ExitCodeError::Empty},
      {"1 2", ExitCodeError::InvalidDigit},
      {"0x1", ExitCodeError::InvalidDigit},
      {"--1", ExitCodeError::InvalidDigit},
      {"+-1", ExitCodeError::InvalidDigit},
      {"-", ExitCodeError::InvalidDigit},
      {"+", ExitCodeError::InvalidDigit},
      {"\xEF\xBB\xBF"
       "0",
       ExitCodeError::InvalidDigit},  // a byte-order mark is not trimmed
      {"1.0", ExitCodeError::InvalidDigit},
      {"\xD9\xA3", ExitCodeError::InvalidDigit},  // a digit of another script
      {"2147483648", ExitCodeError::TooLarge},
      {"99999999999999999999", ExitCodeError::TooLarge},
      {"-2147483649", ExitCodeError::TooSmall},
  };
  for (const Rejected& row : table) {
    const auto parsed = parse_exit_code(row.content);
    ASSERT_TRUE(std::holds_alternative<ExitCodeError>(parsed)) << "content: " << row.content;
    EXPECT_EQ(std::get<ExitCodeError>(parsed), row.error) << "content: " << row.content;
  }
}

TEST(ExitCodeFile, ErrorDescriptionsNameTheirKind) {
  EXPECT_EQ(describe(ExitCodeError::Empty), "exit code file holds no number (empty)");
  EXPECT_EQ(describe(ExitCodeError::InvalidDigit),
            "exit code file holds no number (invalid digit)");
  EXPECT_EQ(describe(ExitCodeError::TooLarge), "exit code above the 32-bit range (too large)");
  EXPECT_EQ(describe(ExitCodeError::TooSmall), "exit code below the 32-bit range (too small)");
}

TEST(ExitCodeFile, LongRunsOfContinuationBytesAreNotWhiteSpace) {
  // Not UTF-8, so never read from a golden file; the trimming must still stay well-defined.
  const std::string stray(40, '\x9D');
  EXPECT_EQ(trim_unicode_space(stray + "\n"), stray);
  // 0xF0 opens a four-byte sequence, yet forty continuation bytes follow; only the leading space
  // may go.
  EXPECT_EQ(trim_unicode_space(" \xF0" + stray), "\xF0" + stray);
  // The stray bytes are not trimmed, so they count as bad digits after the 7.
  const auto parsed = parse_exit_code("7" + stray);
  ASSERT_TRUE(std::holds_alternative<ExitCodeError>(parsed));
  EXPECT_EQ(std::get<ExitCodeError>(parsed), ExitCodeError::InvalidDigit);
}

}  // namespace
}  // namespace suite
