#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace runner {

/// U+FFFD, the replacement character, as UTF-8: what stands for bytes that are not text.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

/// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

/// Byte length of the UTF-8 sequence that `lead` starts, told by its high bits alone (4, 3, 2);
/// 1 for an ASCII byte, a continuation byte or a byte that starts no sequence.
std::size_t utf8_lead_length(unsigned char lead);

/// Length of the well-formed UTF-8 sequence that starts at `at` in `text` (1 for an ASCII
/// byte), 0 when the bytes there are ill-formed or cut short, or `at` is past the end.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

/// Appends `code_point` to `out` encoded as UTF-8 (one to four bytes).
void append_utf8(std::string& out, char32_t code_point);

/// Decodes `bytes` as UTF-8, replacing each maximal ill-formed subpart with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace runner
