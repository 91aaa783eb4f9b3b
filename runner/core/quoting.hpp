#pragma once

#include <string>
#include <string_view>

namespace runner {

/// `byte` as "\xNN", two lowercase hexadecimal digits, as diffs and transcripts show bytes that
/// are not text.
std::string hex_escape(unsigned char byte);

/// `text` as one POSIX shell word: in single quotes, each ' written as '\''.
std::string shell_quote(std::string_view text);

/// `text` in double quotes with quotes, backslashes and control characters escaped, as
/// failure messages quote the texts they compare.
std::string debug_quoted(std::string_view text);

}  // namespace runner
