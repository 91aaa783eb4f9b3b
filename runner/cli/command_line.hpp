#pragma once

#include <ostream>
#include <span>
#include <string>

#include "runner/core/environment.hpp"
#include "runner/core/records.hpp"

namespace runner {

/// What reading the command line gave: settings to run or list with, help already shown, or
/// the message of a rejected command line.
struct CommandLineResult {
  enum class Kind { Settings, HelpShown, Error };
  Kind kind = Kind::Settings;
  RunOptions options;
  std::string message;
};

/// Reads the full argument list (program path first) and the runner's environment settings,
/// the build system's test filter, shard and JUnit file among them (a bad shard setting is an
/// `Error`). Help and the `--logfile` warning are written to `out`. A malformed seed or
/// time-threshold variable stops the calling thread with its failure message (see failure.hpp).
CommandLineResult parse_command_line(std::span<const std::string> arguments, const EnvLookup& env,
                                     std::ostream& out);

}  // namespace runner
