#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace runner {

/// The settings of a run's records, as the environment gives them (empty values count as unset).
struct RecordsSettings {
  /// TARV_TEST_RECORDS: the records directory.
  std::optional<std::string> directory;
  /// TEST_UNDECLARED_OUTPUTS_DIR: where a build system's test protocol takes outputs.
  std::optional<std::string> undeclared_outputs;
  /// TARV_TEST_WRITE_TIMINGS: the timings file to write at the end of the run.
  std::optional<std::string> write_timings;
  friend bool operator==(const RecordsSettings&, const RecordsSettings&) = default;
};

/// Where the records of `executable` go: the directory the settings name; else, under a build
/// system's test protocol (whose source tree may be read-only), `<executable's name>.records`
/// in its outputs directory; else `<executable>.records` beside the executable. None when no
/// directory is named and the executable is unknown (empty).
std::optional<std::filesystem::path> records_directory(const RecordsSettings& settings,
                                                       const std::filesystem::path& executable);

}  // namespace runner
