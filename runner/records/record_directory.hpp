#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "runner/records/case_record.hpp"
#include "runner/records/record_book.hpp"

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
