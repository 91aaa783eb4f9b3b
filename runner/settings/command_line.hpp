#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "runner/core/environment.hpp"
#include "runner/core/records.hpp"
#include "runner/core/setting_error.hpp"

namespace runner {

/// What reading the command line gave: settings to run or list with, help already shown, or
/// the refusal of a command line or of a variable it reads.
struct CommandLineResult {
  enum class Kind { Settings, HelpShown, Error };
  Kind kind = Kind::Settings;
  RunOptions options;
  SettingError error;
  /// What shuffles the run, by the name the user gave it; none when it is not shuffled.
  std::optional<std::string> shuffled_by;
};

/// Reads the full argument list (program path first) and the runner's environment settings,
/// the build system's test filter, shard and JUnit file among them (a bad shard setting is an
/// `Error`). Help and the `--logfile` warning are written to `out`. A malformed seed or
/// time-threshold variable is an `Error` told as a failure report.
CommandLineResult parse_command_line(std::span<const std::string> arguments, const EnvLookup& env,
                                     std::ostream& out);

}  // namespace runner
