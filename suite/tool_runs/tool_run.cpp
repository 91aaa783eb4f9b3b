#include "suite/tool_runs/tool_run.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "runner/containment/containment_ledger.hpp"
#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "suite/settings/suite_settings.hpp"
#include "suite/tool_runs/quoted_output.hpp"
#include "suite/tool_runs/running_tool.hpp"
#include "suite/tool_runs/stream_capture.hpp"
#include "suite/tool_runs/tool_start.hpp"

namespace suite {
namespace {

using Clock = RunningTool::Clock;

// Close-on-exec on both ends, so that a child started by another case at the same moment
// never inherits this run's pipes and holds them open.
runner::Pipe make_pipe() { return runner::open_pipe("cannot create a pipe"); }

std::string stream_until_now(std::string_view name, const StreamCapture& stream) {
  std::string text = "\n" + std::string(name) + " until then: " + quoted_text(stream.bytes());
  if (stream.dropped() > 0) {
    text += "\n(" + std::to_string(stream.dropped()) + " more bytes were not kept)";
  }
  return text;
}

/// What stops a case whose tool ran out of time: the command, the time it had, and what it
/// wrote meanwhile.
std::string timeout_description(const ToolCommand& command, std::chrono::milliseconds timeout,
                                const RunningTool& tool) {
  return command_text(command) + " timed out after " + duration_text(timeout) + " and was stopped" +
         stream_until_now("standard output", tool.out()) +
         stream_until_now("standard error", tool.err());
}

RunResult finish(RunningTool& tool, const ToolCommand& command) {
  const std::optional<std::chrono::milliseconds> timeout = suite_settings().tool_timeout;
  std::optional<Clock::time_point> deadline;
  if (timeout) deadline = Clock::now() + *timeout;
  try {
    switch (tool.wait(deadline)) {
      case Waited::Finished:
        break;
      case Waited::TimedOut: {
        tool.end_group();
        std::string description = timeout_description(command, *timeout, tool);
        return LaunchError{std::move(description),
                           TimedOutRun{duration_text(*timeout), tool.output()}};
      }
      case Waited::StoppedWaiting:
        tool.end_group();
        return LaunchError{"stopped waiting for " + command.program.string() +
                           ": the run was interrupted"};
      case Waited::OutputCut:
        // What it would write beyond the limit is refused unread; its group goes at once.
        tool.end_group();
        break;
    }
  } catch (const std::bad_alloc&) {
    // The kept output goes first, so that what follows has memory to work with.
    tool.forget_output();
    tool.end_group();
    return LaunchError{"cannot keep the output of " + command.program.string() + ": out of memory"};
  } catch (const runner::IoError& error) {
    tool.end_group();
    return LaunchError{error.plain()};
  }
  runner::containment_ledger().forget_group_if_gone(tool.pid());
  ToolOutput output = tool.output();
  // Asked once the tool has ended: a signal sent before then reached it, or may have.
  output.runner_signal = runner::containment_ledger().signal_sent();
  return output;
}

}  // namespace

RunResult run(const ToolCommand& command) {
  ToolPipes pipes;
  try {
    pipes.in = make_pipe();
    pipes.out = make_pipe();
    pipes.err = make_pipe();
    if (command.feed_fd > STDERR_FILENO) pipes.feed = make_pipe();
  } catch (const runner::IoError& error) {
    return LaunchError{error.plain()};
  }
  StartedTool started = start_tool(command, pipes);
  if (started.error) return *started.error;
  // The child holds its own copies now; closing ours lets the streams end with the child, and
  // closing the input at once gives the tool end of input.
  pipes.in = {};
  pipes.out.write_end = {};
  pipes.err.write_end = {};
  pipes.feed.read_end = {};
  RunningTool tool(started.pid, command.program.string(), std::move(started.awaited),
                   std::move(pipes.out.read_end), std::move(pipes.err.read_end),
                   suite_settings().tool_output_limit,
                   FeedWriter(std::move(pipes.feed.write_end), command.feed),
                   command.stop_at_output_limit);
  return finish(tool, command);
}

std::string duration_text(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
  return std::to_string(duration.count()) + " ms";
}

std::int32_t exit_code(const ToolOutput& output) {
  if (!WIFEXITED(output.wait_status)) return -1;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(WEXITSTATUS(output.wait_status)));
}

}  // namespace suite
