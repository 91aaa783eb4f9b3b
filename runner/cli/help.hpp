#pragma once

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runner/cli/option_table.hpp"

namespace runner {

/// Width of the option column of the help; descriptions start after it.
inline constexpr std::size_t kHelpOptionColumn = 24;
/// Widest description line the help prints (single longer words stand alone).
inline constexpr std::size_t kHelpDescriptionWidth = 54;

/// Splits `text` into lines of at most `width` bytes, breaking between words. Each line of the
/// text starts a new output line; white space runs collapse and empty lines disappear.
std::vector<std::string> wrap_text(std::string_view text, std::size_t width);

/// One option's help entry: its names and hint, then its wrapped description, lines joined by
/// line ends (no final one). `any_short` tells whether some row of the listing has a short name.
std::string help_row(const OptionSpec& option, bool any_short);

/// The whole help text for `program` (as the first process argument shows it) and `rows`.
std::string help_text(std::string_view program, std::span<const OptionSpec> rows);

/// Writes the help text to `out` in one piece.
void print_help(std::ostream& out, std::string_view program, std::span<const OptionSpec> rows);

}  // namespace runner
