#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "runner/core/environment.hpp"
#include "runner/core/records.hpp"
#include "runner/core/setting_error.hpp"
#include "runner/records/records_place.hpp"
#include "runner/settings/command_line.hpp"

namespace runner {

/// Everything a test process takes from its command line and environment.
struct Settings {
  /// The run's or listing's options; a run's `test_threads` includes the thread-count variable.
  RunOptions options;
  /// The file a build system watches for a premature exit, when it names one.
  std::optional<std::string> premature_exit_file;
  /// The grace of the run's containment.
  Duration grace = kDefaultGrace;
  BacktraceStyle backtrace = BacktraceStyle::Off;
  /// Where a run's records go and the timings file it writes.
  RecordsSettings records;
};

/// What reading the settings gave. The premature-exit file and the backtrace style are read
/// whatever the command line says, the rest as `parse_command_line` does, then the case stack
/// size.
struct SettingsRead {
  CommandLineResult::Kind kind = CommandLineResult::Kind::Settings;
  Settings settings;
  /// The help, or the `--logfile` warning, to be written to standard output.
  std::string shown;
  /// The refusal, when `kind` is `Error`.
  SettingError error;
  /// The refusal of a run's own setting (the grace, the thread count, the clock): told once the
  /// suite has prepared the run, just before it would start, so that the suite's refusals come
  /// first.
  std::optional<SettingError> run_refused;
};

/// The seed of a run: the one given, else, when the run is shuffled, the clock's reading `now`
/// in nanoseconds since 1970, else none. A clock before 1970 is refused as a failure report.
std::variant<std::optional<std::uint64_t>, SettingError> shuffle_seed(
    const RunOptions& options, std::chrono::system_clock::time_point now);

/// Reads every setting once, before anything runs: the full argument list (program path
/// first) and the variables of `env`. A run (not a listing) also reads the grace, the thread
/// count and the clock for its seed, in that order; the first refused is `run_refused`.
SettingsRead read_settings(std::span<const std::string> arguments, const EnvLookup& env);

}  // namespace runner
