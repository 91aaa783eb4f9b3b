#include "suite/golden_files/golden_updates.hpp"

#include <unistd.h>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/number_text.hpp"

namespace suite {

void GoldenUpdateLog::record(const std::filesystem::path& path) {
  ++count_;
  write_line_("wrote " + path.string() + "\n");
}

std::optional<std::string> GoldenUpdateLog::closing_line(GoldenMode mode) const {
  switch (mode) {
    case GoldenMode::Check:
      return std::nullopt;
    case GoldenMode::Overwrite:
      return "TARV_GOLDEN=overwrite wrote " + runner::count_text(count(), "golden file") + "\n";
    case GoldenMode::New:
      return "TARV_GOLDEN=new wrote " + runner::count_text(count(), "pending golden file") +
             "; `make accept` moves them over the golden files\n";
  }
  return std::nullopt;
}

GoldenUpdateLog& golden_update_log() {
  // One write per line: lines of cases on different threads do not cut into each other.
  static GoldenUpdateLog log([](std::string_view line) {
    try {
      runner::write_all(STDERR_FILENO, line, "failed to write to standard error");
    } catch (const runner::IoError&) {
      // The files were written all the same; only the news of it is lost.
    }
  });
  return log;
}

}  // namespace suite
