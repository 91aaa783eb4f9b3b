#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace suite {

/// The suite's committed case durations (`make timings`), kept beside the golden files: no case
/// reads it and it is no golden file, so the inventory leaves it out.
inline constexpr std::string_view kTimingsFileName = "timings.jsonl";

/// The golden files the cases of this process read, as they read them: what a whole run that
/// passed did not read belongs to no case.
class GoldenReads {
 public:
  /// Notes that a case read `file`; from any case's thread.
  void note(const std::filesystem::path& file);
  /// The files noted so far.
  std::set<std::filesystem::path> files() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> files_;
};

/// The reads of this process.
GoldenReads& golden_reads();

/// The golden files a case reads, by the golden name its own name gives (`golden_<name>`):
/// "<name>.exitcode", "<name>.stdout" and "<name>.t", those that exist in `dir`.
std::vector<std::string> golden_files_of(const std::filesystem::path& dir,
                                         const std::string& case_name);

/// What `--list-goldens` prints: a line per case ("<case>: <file> <file>", or "(none)"), then a
/// line naming the files in `dir` that no case reads and one naming pending ".new" files, each
/// only when there are some.
std::string golden_listing(const std::filesystem::path& dir,
                           std::span<const std::string> case_names);

/// The warning lines that end a whole run which passed: a golden file of `dir` not among
/// `read`, or a pending ".new" file left behind, each named by `shown_dir`/<file>.
std::vector<std::string> unread_golden_warnings(const std::filesystem::path& dir,
                                                const std::string& shown_dir,
                                                const std::set<std::filesystem::path>& read);

}  // namespace suite
