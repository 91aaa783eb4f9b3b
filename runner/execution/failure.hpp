#pragma once

#include <exception>
#include <string>
#include <utility>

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

/// Stops the calling thread with a failure: writes the failure report (into the thread's
/// capture buffer, or standard error when it has none), then throws `FailureStop`.
[[noreturn]] void fail(std::string message, SourceLocation where = SourceLocation::current());

}  // namespace runner
