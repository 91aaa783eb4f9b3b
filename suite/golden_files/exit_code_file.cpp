/*
 * Turns the text of an exit-code file into a signed 32-bit number or the reason it is not one.
 * parse_exit_code trims first, then reads a sign and digits. Trimming takes one whole UTF-8
 * sequence at a time from either end: its bounds are found from the continuation bytes, decode
 * gives the code point and is_white_space judges it. The trimmed text is a view into the caller's
 * bytes, so it must not outlive them.
 */
#include "suite/golden_files/exit_code_file.hpp"

#include <limits>

namespace suite {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

/// Decodes the well-formed sequence that starts at `text[start]` and is `length` bytes long.
char32_t decode(std::string_view text, std::size_t start, std::size_t length) {
  const auto lead = static_cast<unsigned char>(text[start]);
  if (length == 1) return lead;
  // Only bytes that are not UTF-8 make longer runs; they stand for no character at all.
  if (length > 4) return 0xFFFD;
  // Keeps the payload bits of the lead byte: for E2 80 83 the mask is 0x0F, so value goes 0x2,
  // 0x80, 0x2003.
  char32_t value = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    value = (value << 6) | (static_cast<unsigned char>(text[start + i]) & 0x3F);
  }
  return value;
}

// Counts continuation bytes instead of trusting the lead byte. The result is at least 1, so the
// trimming loop always advances.
std::size_t sequence_length(std::string_view text, std::size_t start) {
  std::size_t length = 1;
  while (start + length < text.size() && is_continuation(text[start + length])) ++length;
  return length;
}

}  // namespace

std::string describe(ExitCodeError error) {
  switch (error) {
    case ExitCodeError::Empty:
      return "exit code file holds no number (empty)";
    case ExitCodeError::InvalidDigit:
      return "exit code file holds no number (invalid digit)";
    case ExitCodeError::TooLarge:
      return "exit code above the 32-bit range (too large)";
    case ExitCodeError::TooSmall:
      return "exit code below the 32-bit range (too small)";
  }
  return "exit code file holds no number";
}

std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = sequence_length(text, 0);
    if (!is_white_space(decode(text, 0, length))) break;
    text.remove_prefix(length);
  }
  // Text that was all white space is already empty here.
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && is_continuation(text[start])) --start;
    if (!is_white_space(decode(text, start, text.size() - start))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::variant<std::int32_t, ExitCodeError> parse_exit_code(std::string_view text) {
  std::string_view digits = trim_unicode_space(text);
  if (digits.empty()) return ExitCodeError::Empty;
  const bool negative = digits.front() == '-';
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  // A lone sign is InvalidDigit, while blank text is Empty.
  if (digits.empty()) return ExitCodeError::InvalidDigit;
  // Accumulated on the side of the sign so that the smallest value needs no special case.
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return ExitCodeError::InvalidDigit;
    // "-12" goes -1, then -12. The range check after each digit keeps the next step far inside 64
    // bits, and makes "99999999999x" TooLarge before the x is seen.
    value = value * 10 + (negative ? -(c - '0') : (c - '0'));
    if (value > std::numeric_limits<std::int32_t>::max()) return ExitCodeError::TooLarge;
    if (value < std::numeric_limits<std::int32_t>::min()) return ExitCodeError::TooSmall;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace suite
