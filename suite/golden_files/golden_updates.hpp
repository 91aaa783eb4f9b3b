#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "suite/settings/suite_settings.hpp"

namespace suite {

/// Tells of the golden files that `TARV_GOLDEN=overwrite` and `new` write: each one on a line of
/// its own as it is written, and their count at the end of the run. Cases on any thread share it.
class GoldenUpdateLog {
 public:
  /// Where the lines go; called with one whole line at a time, from any case's thread.
  using LineWriter = std::function<void(std::string_view line)>;

  explicit GoldenUpdateLog(LineWriter write_line) : write_line_(std::move(write_line)) {}

  /// Says that `path` was written: "wrote <path>".
  void record(const std::filesystem::path& path);

  /// How many files were recorded so far.
  std::size_t count() const { return count_.load(); }

  /// The line that ends a run in `mode`, counting what was written; nothing for `check`.
  std::optional<std::string> closing_line(GoldenMode mode) const;

 private:
  LineWriter write_line_;
  std::atomic<std::size_t> count_{0};
};

/// The log of this process, which writes to the process's standard error (descriptor 2) itself,
/// past any case's capture, so that the report on standard output stays what its format says.
GoldenUpdateLog& golden_update_log();

}  // namespace suite
