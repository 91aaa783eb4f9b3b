#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace suite {

/// How much of a diff is shown: lines of hunks before the rest is left out with its count, and
/// bytes of one line before the rest of that line is.
struct DiffLimits {
  std::size_t lines = 100;
  std::size_t line_bytes = 512;
};

/// A unified diff of the lines of `expected` (named `expected_label`) against those of `actual`
/// (named `actual_label`): "---"/"+++" headers, hunks with three lines of context and their line
/// numbers. A CR shows as "␍", a line without a final line feed is followed by "\ No newline at
/// end of file", control characters and bytes that are not UTF-8 show as "\xNN". Empty when the
/// texts are equal.
std::string unified_diff(std::string_view expected, std::string_view actual,
                         std::string_view expected_label, std::string_view actual_label,
                         DiffLimits limits = {});

}  // namespace suite
