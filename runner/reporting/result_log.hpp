#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runner/core/case_descriptor.hpp"
#include "runner/core/file_descriptor.hpp"
#include "runner/core/records.hpp"

namespace runner {

/// The `--logfile` file of a run or listing: created (truncated) on open, one line per case.
/// Every operation throws `IoError` on failure.
class ResultLog {
 public:
  /// Creates or truncates the file at `path`.
  explicit ResultLog(const std::string& path);

  /// Appends `line` as it is (the caller supplies the line end).
  void write(std::string_view line);

 private:
  FileDescriptor file_;
};

/// The log line of a case's result: word, name, the duration when present, and a line end.
std::string result_log_line(const CaseDescriptor& descriptor, const CaseResult& result,
                            std::optional<Duration> duration);

}  // namespace runner
