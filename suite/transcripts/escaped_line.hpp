#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace suite {

/// Why the text of an "(esc)" line cannot be decoded, with the escape at fault.
struct EscapeError {
  std::string message;
};

/// The bytes an "(esc)" line stands for: "\t" a tab, "\r" a carriage return, "\xNN" the byte
/// of two hexadecimal digits, "\\" a backslash; every other byte as it is. Any other backslash
/// is refused, so that a typing slip does not silently mean something else.
std::variant<std::string, EscapeError> decode_escaped_line(std::string_view text);

/// `line` as the text of an "(esc)" line: printable UTF-8 stays, a tab is "\t", a carriage
/// return "\r", a backslash "\\", and every other byte (control characters, DEL, C1 controls,
/// bytes that are not UTF-8) "\xNN". A leading "$", ">" or "[" that would make the written line
/// read as a command, a continuation or an exit status (a lone "$" or ">" too, which its marks
/// would follow), and the space of a final " (no-eol)", are written "\xNN" too.
std::string encode_escaped_line(std::string_view line);

/// True when `line` cannot be written as a literal expected line, so it needs "(esc)": it holds
/// bytes the encoder changes (a backslash alone does not count), it would read as a command, a
/// continuation or an exit status, or it ends with a suffix (" (re)", " (glob)", " (esc)",
/// " (no-eol)") that would change its meaning.
bool needs_escaped_line(std::string_view line);

}  // namespace suite
