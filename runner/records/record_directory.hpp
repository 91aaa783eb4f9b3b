#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "runner/core/temporary_file.hpp"
#include "runner/records/case_record.hpp"
#include "runner/records/record_book.hpp"
#include "runner/records/record_file.hpp"

// A records directory holds one file per run, never rewritten: each is written whole under a
// hidden temporary name and renamed to a name no other process can choose
// ("<time in ns>-<pid>-<random>.rec"), so concurrent runs cannot lose or tear each other's
// records. Past a bound, the oldest files are merged into one new file, renamed in before its
// inputs are unlinked: a reader or another merger racing it may see a record twice, never lose
// one.

namespace runner {

/// Told a whole `warning:` line (line feed included) about the directory or one of its files.
using RecordWarning = std::function<void(std::string_view line)>;

/// How many record files a directory holds before the oldest are merged.
inline constexpr std::size_t kRecordFileLimit = 64;

/// Writes `records` as a new record file in `dir`, made first when missing; `now_ns` (the wall
/// clock, ns since 1970) begins its name. Throws `IoError` when it cannot.
std::filesystem::path write_record_file(const std::filesystem::path& dir,
                                        std::span<const CaseRecord> records, std::int64_t now_ns);

/// The record file of a run that is still going, written as its cases are reported, so that a
/// run of any size holds none of its records: it stays under a hidden name (which any end of the
/// process unlinks) until `finish` renames it in, so no reader sees it unfinished. Made with the
/// first record: a run that reports no case adds no file.
class PendingRecordFile {
 public:
  /// Makes `dir` when missing and the hidden file; `now_ns` (the wall clock, ns since 1970)
  /// begins the name it will have. Throws `IoError` when it cannot.
  PendingRecordFile(const std::filesystem::path& dir, std::int64_t now_ns);
  /// The hidden file that `finish` renames onto `target`, in a directory that exists.
  explicit PendingRecordFile(std::filesystem::path target);
  /// Removes the file unless it was finished.
  ~PendingRecordFile();
  PendingRecordFile(const PendingRecordFile&) = delete;
  PendingRecordFile& operator=(const PendingRecordFile&) = delete;

  /// Adds the line of `record`. Throws `IoError` when it cannot be written.
  void add(const CaseRecord& record);
  /// Closes the file and renames it in; returns its name. Throws `IoError` when it cannot.
  std::filesystem::path finish();

 private:
  void write_pending();

  std::filesystem::path target_;
  std::unique_ptr<TemporaryFile> file_;
  RecordFileText text_;
};

/// Every case's latest record in `dir`'s record files; nothing when the directory is missing.
/// A file that is not a whole record file, or cannot be read, is skipped with a warning.
RecordBook read_record_directory(const std::filesystem::path& dir, const RecordWarning& warn);

/// When `dir` holds more than `limit` record files, merges the oldest of them, all but the
/// newest `limit / 2`, into one file. A file another process already took away is no loss: its
/// records are in the file that process renamed in first. Throws `IoError` when the merged file
/// cannot be written; its inputs then stay.
void bound_record_directory(const std::filesystem::path& dir, std::size_t limit,
                            const RecordWarning& warn);

}  // namespace runner
