#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runner/core/records.hpp"

namespace runner {

/// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

/// Byte length of the UTF-8 sequence that `lead` starts, told by its high bits alone (4, 3, 2);
/// 1 for an ASCII byte, a continuation byte or a byte that starts no sequence.
std::size_t utf8_lead_length(unsigned char lead);

/// Length of the well-formed UTF-8 sequence that starts at `at` in `text` (1 for an ASCII
/// byte), 0 when the bytes there are ill-formed or cut short, or `at` is past the end.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

/// `byte` as "\xNN", two lowercase hexadecimal digits, as diffs and transcripts show bytes that
/// are not text.
std::string hex_escape(unsigned char byte);

/// Decodes `bytes` as UTF-8, replacing each maximal ill-formed subpart with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

/// `text` as a JSON string literal, quotes included; invalid UTF-8 becomes U+FFFD first.
std::string json_string(std::string_view text);

/// `text` as the inside of a double-quoted XML attribute value; stays on one line.
std::string xml_attribute(std::string_view text);

/// `bytes` as XML element content: CDATA sections joined by line-break character references.
std::string xml_cdata(std::string_view bytes);

/// The duration in seconds: whole seconds plus nanoseconds divided by 10^9.
double to_seconds(Duration duration);

/// The duration in seconds rounded to exactly `decimals` decimals, without a unit: "0.004".
std::string seconds_text(Duration duration, int decimals);

/// The shortest decimal text that reads back as `value`, in positional notation: "0.0412",
/// "1500000000", "0". Never uses an exponent.
std::string shortest_decimal(double value);

/// "1 test", "0 tests", "2 benchmarks": the count and the noun, plural unless the count is 1.
std::string count_text(std::uint64_t count, std::string_view noun);

/// A benchmark's figures: "<median> ns/iter (+/- <spread>)" plus " = <n> MB/s" when known.
std::string bench_samples_text(const result::Bench& bench);

/// `text` as one POSIX shell word: in single quotes, each ' written as '\''.
std::string shell_quote(std::string_view text);

/// `text` in double quotes with quotes, backslashes and control characters escaped, as
/// failure messages quote the texts they compare.
std::string debug_quoted(std::string_view text);

}  // namespace runner
