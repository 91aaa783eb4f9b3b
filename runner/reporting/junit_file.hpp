#pragma once

#include <memory>
#include <string>

#include "runner/reporting/report_formatter.hpp"

namespace runner {

/// A report that feeds `primary` and, beside it, a JUnit report (made from `settings`) whose
/// document goes to `path`: into a temporary file in the same directory, created now, which is
/// renamed onto `path` when the run ends, so that a reader finds the whole document or none.
/// Throws `IoError` when the temporary file cannot be created; each operation throws it when
/// writing or renaming the file fails. Answers `primary`'s verdict at the end of the run.
std::unique_ptr<ReportFormatter> with_junit_file(std::unique_ptr<ReportFormatter> primary,
                                                 const std::string& path,
                                                 const ReportSettings& settings);

}  // namespace runner
