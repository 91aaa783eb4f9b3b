#include "runner/core/number_parsing.hpp"

#include <cstddef>
#include <limits>

namespace runner {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ParsedNumber parse_unsigned(std::string_view text, std::uint64_t max) {
  if (text.empty()) return {std::nullopt, kEmptyNumberReason};
  std::string_view digits = text.front() == '+' ? text.substr(1) : text;
  // A lone sign carries no digit at all, which reads as a bad digit rather than as empty text.
  if (digits.empty()) return {std::nullopt, kInvalidDigitReason};
  // Every character is checked before the magnitude: text with a stray character has no value
  // that could be too large.
  for (char c : digits) {
    if (!is_digit(c)) return {std::nullopt, kInvalidDigitReason};
  }
  std::uint64_t value = 0;
  for (char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return {std::nullopt, kTooLargeReason};
    value = value * 10 + digit;
  }
  return {value, {}};
}

ParsedNumber parse_u64(std::string_view text) {
  return parse_unsigned(text, std::numeric_limits<std::uint64_t>::max());
}

ParsedNumber parse_word(std::string_view text) {
  return parse_unsigned(text, std::numeric_limits<std::size_t>::max());
}

}  // namespace runner
