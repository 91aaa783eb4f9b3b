#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace suite {

/// Bytes of one output of the tool (or one golden file) that a failure text quotes at most;
/// what lies beyond is left out and counted, so that a report stays readable and small whatever
/// the tool wrote.
inline constexpr std::size_t kQuotedOutputBytes = 64 * 1024;

/// `bytes` decoded as UTF-8, ill-formed parts replaced by U+FFFD. Beyond `bound` bytes, only the
/// characters that start within the bound are quoted, followed by "\n(<n> more bytes not shown)".
std::string quoted_text(std::string_view bytes, std::size_t bound = kQuotedOutputBytes);

/// `bytes` as a list of decimal numbers: "[1, 2]", "[]" when empty. Beyond `bound` bytes, the
/// first `bound` are listed, then "...", and " (<n> more bytes not shown)" follows the list.
std::string quoted_byte_list(std::string_view bytes, std::size_t bound = kQuotedOutputBytes);

/// `bytes` as a list of decimal numbers, every one of them.
std::string byte_list(std::string_view bytes);

}  // namespace suite
