#pragma once

#include <span>
#include <string>
#include <string_view>

#include "runner/core/records.hpp"

namespace runner {

/// How an option takes values: none (at most once), one (at most once), or one per occurrence.
enum class OptionKind { Flag, Value, Repeatable };

/// Names each row of the option table, so that deriving the settings can ask what was given.
enum class OptionId {
  IncludeIgnored,
  Ignored,
  ForceRunInProcess,
  ExcludeShouldPanic,
  Test,
  Bench,
  List,
  FailFast,
  Help,
  Logfile,
  NoCapture,
  TestThreads,
  Skip,
  Quiet,
  Exact,
  Color,
  Format,
  ShowOutput,
  Unstable,
  ReportTime,
  EnsureTime,
  Shuffle,
  ShuffleSeed,
  NoCaptureDeprecated,
};

/// One option the command line accepts, with everything scanning, the duplicate check, the
/// experimental-option gate and the help text need to know about it.
struct OptionSpec {
  OptionId id;
  char short_name = '\0';      ///< '\0' when the option has no short form.
  std::string_view long_name;  ///< Empty when the option has no long form.
  OptionKind kind = OptionKind::Flag;
  std::string_view hint;      ///< Value placeholder shown by the help.
  std::string description;    ///< Help text; lines after the first may carry indentation.
  bool experimental = false;  ///< Refused unless `-Z unstable-options` is allowed.
  bool hidden = false;        ///< Accepted but never shown by the help.
  /// The boolean setting that the option's mere presence turns on, when that is all it does.
  bool RunOptions::*sets = nullptr;

  /// The name used in messages about the option: the long name, or the letter when it has none.
  std::string display_name() const;
};

/// Every row the scanner accepts, in the order that the duplicate check visits them.
std::span<const OptionSpec> option_table();

/// The rows the help lists, in help order (the table without its hidden rows).
std::span<const OptionSpec> shown_options();

}  // namespace runner
