#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "runner/core/environment.hpp"
#include "runner/core/records.hpp"
#include "runner/core/setting_error.hpp"

// The runner's variables that stand beside the command line, each read here and nowhere else;
// those that complete the command line's options are the deriver's (option_derivation.hpp).

namespace runner {

/// The grace between a process group's first signal and SIGKILL: the grace variable's whole
/// milliseconds when it is set (a test knob), else the default; the refusal of a value that is
/// not a whole number.
std::variant<Duration, SettingError> read_grace_period(const EnvLookup& env);

/// Takes the thread-count variable into `test_threads` when the command line gave none; a value
/// that is not a positive integer is refused as a failure report.
std::optional<SettingError> read_thread_count(RunOptions& options, const EnvLookup& env);

/// Reads a minimum-stack value: an optional "+" then decimal digits; anything else is ignored
/// and gives the default. Sizes below the system's minimum are raised to it.
std::size_t parse_min_stack(const std::optional<std::string>& value);

/// Reads a backtrace-variable value: unset or "0" is off, "full" the whole backtrace, anything
/// else the short one.
BacktraceStyle parse_backtrace_style(const std::optional<std::string>& value);

}  // namespace runner
