#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "runner/cli/option_table.hpp"

namespace runner {

/// What scanning found: per table row, the values of each occurrence (empty text for flags),
/// and the free arguments.
struct Scanned {
  std::vector<std::vector<std::string>> occurrences;
  std::vector<std::string> free;

  bool given(OptionId id) const { return !occurrences[static_cast<std::size_t>(id)].empty(); }
  const std::vector<std::string>& values(OptionId id) const {
    return occurrences[static_cast<std::size_t>(id)];
  }
  /// The value of an option taken at most once, if it was given.
  std::optional<std::string> value(OptionId id) const {
    if (!given(id)) return std::nullopt;
    return values(id).front();
  }
};

/// A command line the scanner refuses: its message, told as an `error:` line.
struct ScanError {
  std::string message;
};

/// Scans the arguments after the program path against the option table: each option's values
/// in the order given, the free arguments, or the first mistake (an unknown option, a flag given
/// a value, a value missing, an option given twice that may be given once).
std::variant<Scanned, ScanError> scan_options(std::span<const std::string> arguments);

}  // namespace runner
