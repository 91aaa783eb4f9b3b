/*
 * Reports a failure before throwing it, since the throw moves the message away.
 */
#include "runner/execution/failure.hpp"

#include <utility>

#include "runner/execution/failure_report.hpp"

namespace runner {

void fail(std::string message, SourceLocation where) {
  write_failure_report(message, where);
  throw FailureStop(std::move(message), where);
}

}  // namespace runner
