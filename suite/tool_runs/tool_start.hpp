#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "runner/containment/awaited_children.hpp"
#include "runner/core/file_descriptor.hpp"
#include "suite/tool_runs/tool_command.hpp"
#include "suite/tool_runs/tool_run.hpp"

namespace suite {

/// The pipes of one run: the tool's three standard streams and, when its command feeds it, the
/// descriptor it reads the feed on.
struct ToolPipes {
  runner::Pipe in;
  runner::Pipe out;
  runner::Pipe err;
  runner::Pipe feed;
};

/// A started tool: its pid, marked as awaited by the calling thread; or why it did not start.
struct StartedTool {
  pid_t pid = 0;
  std::optional<LaunchError> error;
  std::unique_ptr<runner::AwaitedChild> awaited;
};

/// Starts `command` in a process group of its own, registered with the run's containment
/// ledger, its standard streams and feed on the child's ends of `pipes`, with the signal mask
/// and dispositions a program expects at its start. Refused once the run is being interrupted.
StartedTool start_tool(const ToolCommand& command, const ToolPipes& pipes);

}  // namespace suite
