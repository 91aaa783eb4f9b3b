#pragma once

#include <memory>
#include <string>

#include "runner/reporting/report_formatter.hpp"

namespace runner {

/// A report that feeds `primary` and, beside it, a JUnit report (made from `settings`) whose
/// document goes to `path`: into a temporary file in the same directory, created now, which is
/// renamed onto `path` when the run ends, so that a reader finds the whole document or none.
/// When something other than a regular file is at `path` (a device, a FIFO, a link), it is
/// opened now and written in place instead, never replaced.
/// Throws `IoError` when the file cannot be created or opened; each operation throws it when
/// writing or renaming the file fails. Answers `primary`'s verdict at the end of the run.
std::unique_ptr<ReportFormatter> with_junit_file(std::unique_ptr<ReportFormatter> primary,
                                                 const std::string& path,
                                                 const ReportSettings& settings);

}  // namespace runner
