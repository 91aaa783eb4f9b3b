#include "suite/transcripts/escaped_line.hpp"

#include <algorithm>
#include <optional>

#include "runner/core/quoting.hpp"
#include "runner/core/utf8.hpp"
#include "suite/transcripts/transcript_syntax.hpp"

namespace suite {
namespace {

namespace syntax = transcript_syntax;

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

/// Length of the text character that starts at `at` and stays as it is in an "(esc)" line, 0
/// for a byte the encoder writes as an escape.
std::size_t printable_length(std::string_view line, std::size_t at) {
  const auto byte = static_cast<unsigned char>(line[at]);
  if (byte < 0x80) return byte >= 0x20 && byte < 0x7F && byte != '\\' ? 1 : 0;
  const std::size_t length = runner::utf8_sequence_length(line, at);
  // U+0080..U+009F are control characters, spelt C2 80..C2 9F.
  if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(line[at + 1]) < 0xA0) return 0;
  return length;
}

std::string escape_of(unsigned char byte) {
  switch (byte) {
    case '\t':
      return "\\t";
    case '\r':
      return "\\r";
    case '\\':
      return "\\\\";
    default:
      return runner::hex_escape(byte);
  }
}

/// True when the line, indented, would read as a command, a continuation or an exit status.
bool starts_like_a_mark(std::string_view line) {
  return syntax::has_command_shape(line) || syntax::has_status_shape(line);
}

/// True when the line's first byte, once the line has its marks after it (" (esc)"), would make
/// it read as a command or a continuation: "$" and ">" alone become "$ (esc)".
bool starts_a_mark_once_marked(std::string_view line) {
  return line == syntax::kCommand.substr(0, 1) || line == syntax::kContinuation.substr(0, 1);
}

}  // namespace

std::variant<std::string, EscapeError> decode_escaped_line(std::string_view text) {
  std::string bytes;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\\') {
      bytes += text[at];
      continue;
    }
    const std::string_view rest = text.substr(at + 1);
    if (rest.empty()) return EscapeError{"a backslash ends the line: write \\\\ for a backslash"};
    switch (rest.front()) {
      case 't':
        bytes += '\t';
        break;
      case 'r':
        bytes += '\r';
        break;
      case '\\':
        bytes += '\\';
        break;
      case 'x': {
        const std::optional<int> high = rest.size() > 1 ? hex_digit(rest[1]) : std::nullopt;
        const std::optional<int> low = rest.size() > 2 ? hex_digit(rest[2]) : std::nullopt;
        if (!high || !low) {
          return EscapeError{"\\x" + std::string(rest.substr(1, 2)) +
                             ": \\x takes two hexadecimal digits"};
        }
        bytes += static_cast<char>(*high * 16 + *low);
        at += 2;
        break;
      }
      default:
        return EscapeError{"unknown escape \\" + std::string(1, rest.front()) +
                           ": the escapes are \\t, \\r, \\xNN and \\\\"};
    }
    ++at;
  }
  return bytes;
}

std::string encode_escaped_line(std::string_view line) {
  std::string text;
  std::size_t at = 0;
  if (starts_like_a_mark(line) || starts_a_mark_once_marked(line)) {
    text += runner::hex_escape(static_cast<unsigned char>(line.front()));
    at = 1;
  }
  while (at < line.size()) {
    if (const std::size_t length = printable_length(line, at)) {
      text.append(line.substr(at, length));
      at += length;
    } else {
      text += escape_of(static_cast<unsigned char>(line[at]));
      ++at;
    }
  }
  // "(no-eol)" may stand before "(esc)", so a text that ends with it would read as a mark: its
  // space is written as an escape.
  if (text.ends_with(syntax::kNoEolSuffix)) {
    text.replace(text.size() - syntax::kNoEolSuffix.size(), 1, runner::hex_escape(' '));
  }
  return text;
}

bool needs_escaped_line(std::string_view line) {
  if (starts_like_a_mark(line)) return true;
  if (std::any_of(syntax::kSuffixes.begin(), syntax::kSuffixes.end(),
                  [&](std::string_view suffix) { return line.ends_with(suffix); })) {
    return true;
  }
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t length = printable_length(line, at);
    if (length == 0 && line[at] != '\\') return true;
    at += std::max<std::size_t>(length, 1);
  }
  return false;
}

}  // namespace suite
