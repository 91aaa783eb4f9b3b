#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "tests/golden_tarv/tool_command.hpp"

namespace suite {

/// What a finished run returns: the raw wait status and everything written to each stream.
struct ToolOutput {
  int wait_status = 0;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

/// Why a run could not start or could not be waited for.
struct LaunchError {
  std::string description;
};

/// A run's result: the output, or the launch error.
using RunResult = std::variant<ToolOutput, LaunchError>;

/// Starts `command` with empty standard input, drains both output streams at the same time,
/// and waits without a time limit until the child has ended and both streams are closed.
RunResult run(const ToolCommand& command);

/// The exit code reinterpreted as a signed 32-bit number; -1 when a signal ended the child.
std::int32_t exit_code(const ToolOutput& output);

}  // namespace suite
