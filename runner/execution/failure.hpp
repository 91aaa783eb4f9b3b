#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "runner/core/source_location.hpp"

namespace runner {

/// The exception that stops a case at a check that does not hold. Its failure report has
/// already been written when it is thrown; the runner catches it on the case's thread.
class FailureStop : public std::exception {
 public:
  FailureStop(std::string message, SourceLocation where)
      : message_(std::move(message)), where_(where) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  const SourceLocation& where() const { return where_; }

 private:
  std::string message_;
  SourceLocation where_;
};

/// What a failure report adds after its message: a note on how to ask for a backtrace, the
/// backtrace without the reporting machinery's frames, or the whole of it.
enum class BacktraceStyle { Off, Short, Full };

/// Reads a backtrace-variable value: unset or "0" is off, "full" the whole backtrace, anything
/// else the short one.
BacktraceStyle parse_backtrace_style(const std::optional<std::string>& value);

/// Gives failure reports their backtrace style; until a call, it is off. Called before the
/// threads that may stop start, never while they run.
void configure_failure_reports(BacktraceStyle style);

/// Stops the calling thread with a failure: writes the failure report (into the thread's
/// capture buffer, or standard error when it has none), then throws `FailureStop`.
[[noreturn]] void fail(std::string message, SourceLocation where = SourceLocation::current());

/// Writes the failure report of the calling thread for `message` at `where`; used by `fail` and
/// by the runner for stops that did not go through `fail` (other exceptions).
void write_failure_report(std::string_view message, const SourceLocation& where);

}  // namespace runner
