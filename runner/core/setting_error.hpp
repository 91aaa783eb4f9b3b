#pragma once

#include <string>
#include <utility>

#include "runner/core/source_location.hpp"

namespace runner {

/// A setting that was refused, and how the refusal is told. Settings are read before anything
/// runs, so a refusal is a value handed back up; the entry tells it and ends with the failure
/// status before any report output.
struct SettingError {
  /// How the refusal is told: the command line's mistakes and most bad variables as an
  /// `error: <message>` line; the seed and time-threshold variables as the failure report of the
  /// thread that read them, placed where they were refused.
  enum class Shown { ErrorLine, FailureReport };

  Shown shown = Shown::ErrorLine;
  std::string message;
  SourceLocation where;

  /// A refusal told as an `error:` line.
  static SettingError line(std::string message) {
    return {Shown::ErrorLine, std::move(message), {}};
  }
  /// A refusal told as a failure report placed at the caller.
  static SettingError report(std::string message,
                             SourceLocation where = SourceLocation::current()) {
    return {Shown::FailureReport, std::move(message), where};
  }
};

}  // namespace runner
