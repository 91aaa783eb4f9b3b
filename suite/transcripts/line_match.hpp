#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "suite/transcripts/transcript.hpp"

namespace suite {

/// Whether an actual line is what an expected line asks for.
struct LineMatch {
  bool matches = false;
  /// Why the expected line could not be held against anything (a pattern RE2 refuses, escapes
  /// that do not decode); `matches` is then false.
  std::optional<std::string> problem;
};

/// Holds `actual` (one output line, without its line feed) against `expected`'s text by its
/// kind; "(no-eol)" is the caller's business. A "(re)" line is matched by the pattern compiled
/// when its file was read: a UTF-8 line as UTF-8 ("." is one character), any other line byte by
/// byte.
LineMatch match_line(const ExpectedLine& expected, std::string_view actual);

/// True when `pattern` matches all of `text`: "*" any run of bytes, "?" one UTF-8 character
/// (one byte where the text is not UTF-8), "\*", "\?" and "\\" the character itself; a backslash
/// before anything else, or at the end, is a backslash.
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace suite
