#include "suite/golden_files/run_verdicts.hpp"

#include <sys/wait.h>

#include <iostream>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>

#include "runner/core/signal_name.hpp"
#include "runner/core/utf8.hpp"
#include "runner/execution/failure.hpp"
#include "suite/tool_runs/quoted_output.hpp"

namespace suite {
namespace {

/// Why the run did not finish by itself, when it did not: a signal ended it, or the runner sent
/// its group one while it ran.
std::optional<std::string> how_the_run_was_ended(const ToolOutput& output) {
  if (WIFSIGNALED(output.wait_status)) {
    const int signal = WTERMSIG(output.wait_status);
    return "the tool was ended by signal " + std::to_string(signal) + " (" +
           runner::signal_name(signal) + ")";
  }
  if (output.runner_signal != 0) {
    return "the tool was sent " + runner::signal_name(output.runner_signal) +
           " by the runner while it ran";
  }
  return std::nullopt;
}

}  // namespace

ToolOutput require_launched(RunResult result, std::string_view launch_message,
                            runner::SourceLocation where) {
  if (auto* error = std::get_if<LaunchError>(&result)) {
    runner::fail(std::string(launch_message) + ": " + error->description, where);
  }
  return std::get<ToolOutput>(std::move(result));
}

// What a run that did not finish left (the -1 that stands for an exit code, output cut short,
// what a tool does when told to stop) says nothing about what the tool does.
void refuse_unfinished_run(const ToolOutput& output, runner::SourceLocation where,
                           const Explain& explain) {
  const std::optional<std::string> ended = how_the_run_was_ended(output);
  if (!ended) return;
  const FailureExplanation explanation = explain();
  std::cerr << explanation.shown + *ended +
                   ": a run that did not finish by itself is never accepted\n";
  runner::fail(explanation.failure, where);
}

std::string stderr_text(const ToolOutput& output) {
  return runner::utf8_lossy(output.stderr_bytes);
}

void check_stderr_contains(const ToolOutput& output, std::string_view marker,
                           std::string_view failure_text, runner::SourceLocation where) {
  const std::string text = stderr_text(output);
  if (text.find(marker) != std::string::npos) return;
  runner::fail(std::string(failure_text) + quoted_text(output.stderr_bytes), where);
}

bool exists_at(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error) && !error;
}

}  // namespace suite
