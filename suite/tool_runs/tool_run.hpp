#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "suite/tool_runs/tool_command.hpp"

namespace suite {

/// What a finished run returns: the raw wait status and what was kept of each stream (its first
/// `TARV_TOOL_OUTPUT_LIMIT` bytes), with the number of bytes beyond that which were not kept.
struct ToolOutput {
  int wait_status = 0;
  std::string stdout_bytes;
  std::string stderr_bytes;
  std::size_t stdout_dropped = 0;
  std::size_t stderr_dropped = 0;
  /// The signal the runner sent the tool's group while it ran (an interrupt of the run), 0 when
  /// none: whatever the tool did after it, it did not finish by itself.
  int runner_signal = 0;
};

/// A run stopped at its time limit: the limit, as "2 s" or "250 ms", and what the tool wrote
/// until then (the group was ended, so the wait status is that of the stop).
struct TimedOutRun {
  std::string limit;
  ToolOutput output;
};

/// Why a run could not start, or could not be brought to its end.
struct LaunchError {
  std::string description;
  /// Set when the run was stopped at its time limit.
  std::optional<TimedOutRun> timed_out{};
};

/// A run's result: the output, or the launch error.
using RunResult = std::variant<ToolOutput, LaunchError>;

/// Starts `command` in a process group of its own, with empty standard input and the default
/// signal mask and dispositions; drains both output streams at the same time, keeping at most
/// the output limit of each; and waits until the child has ended and both streams are closed.
/// The group is registered with the run's containment ledger, so that what it leaves running
/// ends with the case. A run is refused once the run is being interrupted, and given up when the
/// interrupt kills the tools.
RunResult run(const ToolCommand& command);

/// A time limit as failures name it: "2 s" in whole seconds, else "250 ms".
std::string duration_text(std::chrono::milliseconds duration);

/// The exit code reinterpreted as a signed 32-bit number; -1 when a signal ended the child.
std::int32_t exit_code(const ToolOutput& output);

}  // namespace suite
