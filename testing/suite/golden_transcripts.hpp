#pragma once

// Suite-specific test support: the project's transcripts and the number of cases a run of the
// suite executable holds, found without the suite's own discovery, so that a report is checked
// against the project as it is rather than against a figure written down once.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "suite/entry/golden_registry.hpp"
#include "suite/golden_files/golden_dir.hpp"
#include "testing/files.hpp"

namespace runner::test_support {

/// A transcript of the project's golden directory, as a report names it.
struct TranscriptOnDisk {
  std::string case_name;   ///< "golden_<stem>"
  std::string shown_path;  ///< "tests/golden/tarv/<stem>.t"
  std::string text;

  /// The number of the first line that starts with `start`; 0 when none does.
  std::size_t line_of(std::string_view start) const {
    std::istringstream lines(text);
    std::size_t number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      if (line.starts_with(start)) return number;
    }
    return 0;
  }
};

/// The regular files "<stem>.t" of the golden directory, in case name order.
inline std::vector<TranscriptOnDisk> transcripts_on_disk() {
  std::vector<TranscriptOnDisk> found;
  for (const auto& entry : std::filesystem::directory_iterator(suite::golden_dir().path())) {
    std::error_code ignored;
    if (entry.path().extension() != ".t" || !entry.is_regular_file(ignored)) continue;
    const std::string stem = entry.path().stem().string();
    found.push_back(
        {"golden_" + stem, "tests/golden/tarv/" + stem + ".t", file_bytes(entry.path())});
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.case_name < b.case_name; });
  return found;
}

/// The cases of a whole run: the compiled ones and the transcripts.
inline std::size_t golden_case_count() {
  return suite::golden_registry().size() + transcripts_on_disk().size();
}

/// The cases a run of `selected` of them leaves out, as the result line counts them.
inline std::string filtered_out(std::size_t selected) {
  return std::to_string(golden_case_count() - selected) + " filtered out";
}

}  // namespace runner::test_support
