#pragma once

// Normalisers for texts that tests compare whole against approval strings. Each one replaces a
// single kind of part that changes from run to run (or between compilers) with a fixed
// placeholder, recognises it only in the exact shape the program writes it, and leaves every
// other byte alone.

#include <cstddef>
#include <string>
#include <string_view>

namespace runner::test_support {

namespace detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline bool is_letter_or_digit(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

/// Where the run of digits starting at `at` ends (`at` itself when there is none).
inline std::size_t digits_end(std::string_view text, std::size_t at) {
  while (at < text.size() && is_digit(text[at])) ++at;
  return at;
}

/// Where the line holding `at` ends: its '\n', or the end of the text.
inline std::size_t line_end(std::string_view text, std::size_t at) {
  const std::size_t end = text.find('\n', at);
  return end == std::string_view::npos ? text.size() : end;
}

}  // namespace detail

/// Every occurrence of `known` (a path fixed only for this run, say) becomes `placeholder`.
inline std::string with_placeholder(std::string text, std::string_view known,
                                    std::string_view placeholder) {
  if (known.empty()) return text;
  for (std::size_t at = text.find(known); at != std::string::npos;
       at = text.find(known, at + placeholder.size())) {
    text.replace(at, known.size(), placeholder);
  }
  return text;
}

/// In each line that starts "thread '<name>' (<digits>) ", the system thread id becomes
/// "<tid>".
inline std::string without_thread_ids(std::string text) {
  constexpr std::string_view kStart = "thread '";
  constexpr std::string_view kBeforeId = "' (";
  for (std::size_t line = 0; line < text.size(); line = detail::line_end(text, line) + 1) {
    if (text.compare(line, kStart.size(), kStart) != 0) continue;
    const std::size_t quote = text.find(kBeforeId, line + kStart.size());
    if (quote == std::string::npos || quote > detail::line_end(text, line)) continue;
    const std::size_t id = quote + kBeforeId.size();
    const std::size_t id_end = detail::digits_end(text, id);
    if (id_end == id || text.compare(id_end, 2, ") ") != 0) continue;
    text.replace(id, id_end - id, "<tid>");
  }
  return text;
}

/// In each "panicked at <file>:<line>:<column>:" that ends its line, the column becomes
/// "<col>": compilers disagree on whether a call's location is its start or its parenthesis.
inline std::string without_columns(std::string text) {
  constexpr std::string_view kPanicked = "panicked at ";
  for (std::size_t at = text.find(kPanicked); at != std::string::npos;
       at = text.find(kPanicked, at + kPanicked.size())) {
    // Read backwards from the line's end, since a file name may hold colons of its own.
    const std::size_t end = detail::line_end(text, at);
    if (end < 1 || text[end - 1] != ':') continue;
    std::size_t column = end - 1;
    while (column > at && detail::is_digit(text[column - 1])) --column;
    if (column == end - 1 || text[column - 1] != ':') continue;
    std::size_t line = column - 1;
    while (line > at && detail::is_digit(text[line - 1])) --line;
    if (line == column - 1 || text[line - 1] != ':') continue;
    text.replace(column, end - 1 - column, "<col>");
  }
  return text;
}

/// In each "panicked at <file>:<line>:" for the given `file`, the line becomes "<line>": for
/// reports from code whose lines no test pins.
inline std::string without_lines_in(std::string text, std::string_view file) {
  const std::string prefix = "panicked at " + std::string(file) + ":";
  for (std::size_t at = text.find(prefix); at != std::string::npos;
       at = text.find(prefix, at + prefix.size())) {
    const std::size_t line = at + prefix.size();
    const std::size_t line_end = detail::digits_end(text, line);
    if (line_end == line || line_end == text.size() || text[line_end] != ':') continue;
    text.replace(line, line_end - line, "<line>");
  }
  return text;
}

/// Each number of seconds "<digits>.<digits>s" right after `before` is masked: its whole
/// seconds become one '#' and each decimal a '#', so after "<" the text "<0.012s>" reads
/// "<#.###s>" and the shape of the number stays pinned.
inline std::string masked_seconds(std::string text, std::string_view before) {
  if (before.empty()) return text;
  for (std::size_t at = text.find(before); at != std::string::npos;
       at = text.find(before, at + 1)) {
    const std::size_t whole = at + before.size();
    const std::size_t point = detail::digits_end(text, whole);
    if (point == whole || point == text.size() || text[point] != '.') continue;
    const std::size_t decimals_end = detail::digits_end(text, point + 1);
    if (decimals_end == point + 1 || decimals_end == text.size() || text[decimals_end] != 's') {
      continue;
    }
    text.replace(point + 1, decimals_end - point - 1, decimals_end - point - 1, '#');
    text.replace(whole, point - whole, "#");
  }
  return text;
}

/// Each path component ".tmp" + exactly six letters or digits, the name a temporary directory
/// is given at random, becomes ".tmp<random>".
inline std::string without_temp_names(std::string text) {
  constexpr std::string_view kStart = ".tmp";
  constexpr std::size_t kRandomChars = 6;
  for (std::size_t at = text.find(kStart); at != std::string::npos;
       at = text.find(kStart, at + kStart.size())) {
    if (at != 0 && text[at - 1] != '/') continue;
    const std::size_t random = at + kStart.size();
    std::size_t end = random;
    while (end < text.size() && detail::is_letter_or_digit(text[end])) ++end;
    if (end - random != kRandomChars) continue;
    text.replace(random, kRandomChars, "<random>");
  }
  return text;
}

}  // namespace runner::test_support
