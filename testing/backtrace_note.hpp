#pragma once

#include <memory>

#include "runner/execution/capture.hpp"
#include "runner/execution/failure.hpp"
#include "runner/execution/failure_report.hpp"

namespace runner::test_support {

/// Spends the process's one backtrace note on a report nobody reads, so that the reports a test
/// checks next come without it, whichever tests ran before in the same process.
inline void spend_backtrace_note() {
  const CaptureScope discarded(std::make_shared<CaptureBuffer>());
  write_failure_report("spends the backtrace note",
                       SourceLocation{"testing/backtrace_note.hpp", 1, 1});
}

}  // namespace runner::test_support
