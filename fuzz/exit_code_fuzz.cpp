// The exit-code file parser must accept exactly an optional sign and decimal digits in the
// signed 32-bit range once Unicode white space is trimmed, name the right kind of error for
// everything else, and stay within its input for any bytes at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>
#include <variant>

#include "runner/core/utf8.hpp"
#include "suite/golden_files/exit_code_file.hpp"

namespace {

using suite::ExitCodeError;

// The characters with the Unicode White_Space property, as UTF-8.
constexpr std::string_view kWhiteSpace[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

// In valid UTF-8 a whole encoded character at either end is always a character boundary, so
// matching encodings byte-wise trims exactly whole characters.
std::string_view reference_trim(std::string_view text) {
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (std::string_view space : kWhiteSpace) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        trimmed = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        trimmed = true;
      }
    }
  }
  return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// The value of a run of digits, or nothing when it has more digits than any 32-bit value.
std::optional<__int128> digits_value(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() > 20) return std::nullopt;
  __int128 value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

/// The error for a run of digits whose value, with its sign, is outside the 32-bit range.
std::optional<ExitCodeError> range_error(std::string_view digits, bool negative) {
  const std::optional<__int128> magnitude = digits_value(digits);
  const __int128 value = magnitude ? (negative ? -*magnitude : *magnitude) : 0;
  if (negative && (!magnitude || value < std::numeric_limits<std::int32_t>::min())) {
    return ExitCodeError::TooSmall;
  }
  if (!negative && (!magnitude || value > std::numeric_limits<std::int32_t>::max())) {
    return ExitCodeError::TooLarge;
  }
  return std::nullopt;
}

void check_against_reference(std::string_view text,
                             const std::variant<std::int32_t, ExitCodeError>& parsed) {
  const std::string_view trimmed = reference_trim(text);
  if (suite::trim_unicode_space(text) != trimmed) std::abort();
  const auto* error = std::get_if<ExitCodeError>(&parsed);
  if (trimmed.empty()) {
    if (error == nullptr || *error != ExitCodeError::Empty) std::abort();
    return;
  }
  const bool negative = trimmed.front() == '-';
  std::string_view digits = trimmed;
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  std::size_t digit_run = 0;
  while (digit_run < digits.size() && is_digit(digits[digit_run])) ++digit_run;

  if (!digits.empty() && digit_run == digits.size()) {
    const std::optional<ExitCodeError> out_of_range = range_error(digits, negative);
    if (out_of_range) {
      if (error == nullptr || *error != *out_of_range) std::abort();
      return;
    }
    const __int128 value = negative ? -*digits_value(digits) : *digits_value(digits);
    const auto* accepted = std::get_if<std::int32_t>(&parsed);
    if (accepted == nullptr || *accepted != value) std::abort();
    return;
  }
  // Not a number. A parser reading left to right may notice that the digits before the bad
  // character are already out of range; either report is a refusal of the right text.
  if (error == nullptr) std::abort();
  if (*error == ExitCodeError::InvalidDigit) return;
  const std::string_view leading_digits = digits.substr(0, digit_run);
  if (leading_digits.empty() || range_error(leading_digits, negative) != *error) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Files that are not UTF-8 are refused before parsing, but the parser must still not read
  // outside what it was given.
  const auto parsed = suite::parse_exit_code(text);
  const std::string_view trimmed = suite::trim_unicode_space(text);
  if (trimmed.size() > text.size() || trimmed.data() < text.data() ||
      trimmed.data() + trimmed.size() > text.data() + text.size()) {
    std::abort();
  }
  if (runner::is_valid_utf8(text)) check_against_reference(text, parsed);
  return 0;
}
