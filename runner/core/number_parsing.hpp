#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace runner {

/// An unsigned number read from text, or the reason it could not be read.
struct ParsedNumber {
  std::optional<std::uint64_t> value;
  std::string_view reason;  ///< Empty when `value` is present.
};

inline constexpr std::string_view kEmptyNumberReason = "cannot parse integer from empty string";
inline constexpr std::string_view kInvalidDigitReason = "invalid digit found in string";
inline constexpr std::string_view kTooLargeReason = "number too large to fit in target type";

/// Reads an optional "+" followed by decimal digits, refusing values above `max`.
ParsedNumber parse_unsigned(std::string_view text, std::uint64_t max);

/// Reads an unsigned 64-bit number (seeds, durations in milliseconds).
ParsedNumber parse_u64(std::string_view text);

/// Reads an unsigned number of the machine word's width (thread counts).
ParsedNumber parse_word(std::string_view text);

}  // namespace runner
