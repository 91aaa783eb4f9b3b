#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "runner/core/source_location.hpp"
#include "suite/golden_files/check_texts.hpp"
#include "suite/tool_runs/quoted_output.hpp"
#include "suite/tool_runs/tool_run.hpp"

namespace suite {

/// The output of a run that started; stops the case with "<launch_message>: <error>" otherwise.
ToolOutput require_launched(RunResult result, std::string_view launch_message,
                            runner::SourceLocation where = runner::SourceLocation::current());

/// Stops the case when the run did not finish by itself (a signal ended it, or the runner sent
/// its group one): whatever it left is never held to be what the tool does, and is never
/// written. Shows `explain`'s text, says how the run was ended, then stops with `explain`'s
/// message and no line that offers to accept it.
void refuse_unfinished_run(const ToolOutput& output, runner::SourceLocation where,
                           const Explain& explain);

/// The run's standard error decoded as UTF-8, ill-formed parts replaced by U+FFFD.
std::string stderr_text(const ToolOutput& output);

/// Stops the case with `failure_text` followed by the standard-error text (`kQuotedOutputBytes`
/// of it at most) unless that text contains `marker`.
void check_stderr_contains(const ToolOutput& output, std::string_view marker,
                           std::string_view failure_text,
                           runner::SourceLocation where = runner::SourceLocation::current());

/// Whether anything exists at `path`, links followed; an error while looking counts as absent.
bool exists_at(const std::filesystem::path& path);

}  // namespace suite
