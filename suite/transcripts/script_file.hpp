#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "runner/containment/containment_ledger.hpp"
#include "runner/core/emergency_cleanup.hpp"

namespace suite {

/// A script handed to bash as a file, so that its size is bounded by nothing but the disk: a
/// new directory of its own in the temporary directory holding one file named `name`, which
/// bash then reads by that name and names in its messages. Both go when the object ends, when
/// the run's end takes them from a case given up, and when the process ends at any moment.
class ScriptFile {
 public:
  /// Writes `script` as `<parent>/<new directory>/<name>`, readable by the owner alone. Throws
  /// `runner::IoError`; nothing is left behind then.
  ScriptFile(const std::filesystem::path& parent, std::string_view name, std::string_view script,
             runner::ContainmentLedger::Lease& lease);
  ~ScriptFile();
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  /// The directory that holds the file.
  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::filesystem::path directory_;
  std::filesystem::path file_;
  std::optional<runner::NotedTemporaryFile> noted_directory_;
  std::optional<runner::NotedTemporaryFile> noted_file_;
  runner::ContainmentLedger::CleanupId cleanup_ = 0;
};

}  // namespace suite
