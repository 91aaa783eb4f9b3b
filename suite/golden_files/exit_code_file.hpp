#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace suite {

/// Why the content of an exit-code file is not a number.
enum class ExitCodeError { Empty, InvalidDigit, TooLarge, TooSmall };

/// The error's description, naming its kind.
std::string describe(ExitCodeError error);

/// Parses the (valid UTF-8) content of an exit-code file: Unicode white space trimmed from both
/// ends, then an optional "+" or "-" and decimal digits with a value in the signed 32-bit range.
std::variant<std::int32_t, ExitCodeError> parse_exit_code(std::string_view text);

/// `text` without the Unicode white space at both ends; `text` must be valid UTF-8.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace suite
