#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runner/core/records.hpp"
#include "runner/core/source_location.hpp"

// The failure report every stop writes (`fail`'s among them, failure.hpp), and the backtrace
// it adds.

namespace runner {

/// Gives failure reports their backtrace style; until a call, it is off. Called before the
/// threads that may stop start, never while they run.
void configure_failure_reports(BacktraceStyle style);

/// Writes the failure report of the calling thread for `message` at `where`; used by `fail` and
/// by the runner for stops that did not go through `fail` (other exceptions).
void write_failure_report(std::string_view message, const SourceLocation& where);

}  // namespace runner
