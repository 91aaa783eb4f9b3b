#include "runner/records/record_directory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "runner/core/directory_listing.hpp"
#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/temporary_file.hpp"
#include "runner/records/record_file.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRecordSuffix = ".rec";
constexpr std::size_t kTimeDigits = 20;
constexpr std::size_t kRandomLetters = 12;

bool is_record_file_name(std::string_view name) {
  return !name.starts_with('.') && name.ends_with(kRecordSuffix);
}

// The record files' names, oldest first (their names begin with the time they were written);
// none when the directory is missing.
std::vector<std::string> record_file_names(const fs::path& dir) {
  DirectoryListing listing = DirectoryListing::of_path(dir.c_str());
  if (!listing.is_open()) {
    if (errno == ENOENT) return {};
    throw_io_error("cannot list " + dir.string());
  }
  std::vector<std::string> names;
  errno = 0;
  while (const char* name = listing.next()) {
    if (is_record_file_name(name)) names.emplace_back(name);
    errno = 0;
  }
  if (errno != 0) throw_io_error("cannot list " + dir.string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string padded_time(std::int64_t now_ns) {
  std::string digits = std::to_string(std::max<std::int64_t>(now_ns, 0));
  if (digits.size() < kTimeDigits) digits.insert(0, kTimeDigits - digits.size(), '0');
  return digits;
}

fs::path fresh_record_path(const fs::path& dir, std::string_view time_digits) {
  return dir / (std::string(time_digits) + "-" + std::to_string(::getpid()) + "-" +
                random_letters(kRandomLetters, "cannot name a record file in " + dir.string()) +
                std::string(kRecordSuffix));
}

void make_records_directory(const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw IoError(error.value(), "cannot create the records directory " + dir.string());
}

// The whole file at `path` in one read where it can; none when it is gone (another merger took
// it away). Throws `IoError` for any other failure.
std::optional<std::string> whole_file(const fs::path& path) {
  FileDescriptor file = FileDescriptor::try_open_at(AT_FDCWD, path.c_str(), O_RDONLY);
  if (!file.is_open()) {
    if (errno == ENOENT) return std::nullopt;
    throw_io_error("cannot open " + path.string());
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) throw_io_error("cannot read " + path.string());
  std::string bytes(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)) + 1, '\0');
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = file.read_once(bytes.data() + filled, bytes.size() - filled);
    if (got < 0) throw_io_error("cannot read " + path.string());
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

// The name of a run's new record file in `dir`, made first when missing.
fs::path new_record_path(const fs::path& dir, std::int64_t now_ns) {
  make_records_directory(dir);
  return fresh_record_path(dir, padded_time(now_ns));
}

enum class FileRead { Taken, Gone, Skipped };

// Adds the file's records to `book`; a file that cannot be used is told and skipped whole.
FileRead read_into(const fs::path& path, RecordBook& book, const RecordWarning& warn) {
  std::optional<std::string> bytes;
  try {
    bytes = whole_file(path);
  } catch (const IoError& error) {
    warn("warning: skipped the record file " + path.string() + ": " + error.describe() + "\n");
    return FileRead::Skipped;
  }
  if (!bytes) return FileRead::Gone;
  auto parsed = parse_record_file(*bytes);
  if (const std::string* reason = std::get_if<std::string>(&parsed)) {
    warn("warning: skipped the record file " + path.string() + ": " + *reason + "\n");
    return FileRead::Skipped;
  }
  for (const RecordLine& line : std::get<std::vector<RecordLine>>(parsed)) {
    book.add(line.name, line.fields);
  }
  return FileRead::Taken;
}

}  // namespace

fs::path write_record_file(const fs::path& dir, std::span<const CaseRecord> records,
                           std::int64_t now_ns) {
  PendingRecordFile file(dir, now_ns);
  for (const CaseRecord& record : records) file.add(record);
  return file.finish();
}

PendingRecordFile::PendingRecordFile(const fs::path& dir, std::int64_t now_ns)
    : PendingRecordFile(new_record_path(dir, now_ns)) {}

PendingRecordFile::PendingRecordFile(fs::path target)
    : target_(std::move(target)),
      file_(std::make_unique<TemporaryFile>(target_, 0644, "cannot create a record file ")) {}

PendingRecordFile::~PendingRecordFile() = default;

void PendingRecordFile::add(const CaseRecord& record) {
  text_.add(record);
  if (text_.pending() >= kRecordFilePiece) write_pending();
}

fs::path PendingRecordFile::finish() {
  text_.end();
  write_pending();
  file_->rename_onto_target("cannot write " + file_->path().string());
  return target_;
}

void PendingRecordFile::write_pending() {
  write_all(file_->fd(), text_.take(), "cannot write " + file_->path().string());
}

RecordBook read_record_directory(const fs::path& dir, const RecordWarning& warn) {
  RecordBook book;
  std::set<std::string> seen;
  try {
    // A file gone between the listing and its reading was merged into a file renamed in before
    // it went: list again and read what is new, until nothing read has gone.
    bool any_gone = true;
    while (any_gone) {
      any_gone = false;
      for (const std::string& name : record_file_names(dir)) {
        if (!seen.insert(name).second) continue;
        any_gone = read_into(dir / name, book, warn) == FileRead::Gone || any_gone;
      }
    }
  } catch (const IoError& error) {
    warn("warning: could not read the records in " + dir.string() + ": " + error.describe() + "\n");
  }
  return book;
}

void bound_record_directory(const fs::path& dir, std::size_t limit, const RecordWarning& warn) {
  const std::vector<std::string> names = record_file_names(dir);
  if (names.size() <= limit) return;
  const std::size_t merged_count = names.size() - limit / 2;
  RecordBook book;
  std::vector<std::string> taken;
  for (std::size_t i = 0; i < merged_count; ++i) {
    if (read_into(dir / names[i], book, warn) == FileRead::Taken) taken.push_back(names[i]);
  }
  if (taken.size() < 2) return;
  // Named after the newest of its inputs, so the merged file still sorts among the oldest.
  const std::vector<CaseRecord> records = book.records();
  PendingRecordFile merged(
      fresh_record_path(dir, std::string_view(taken.back()).substr(0, kTimeDigits)));
  for (const CaseRecord& record : records) merged.add(record);
  merged.finish();
  for (const std::string& name : taken) {
    const fs::path input = dir / name;
    if (::unlink(input.c_str()) != 0 && errno != ENOENT) {
      warn("warning: could not remove the merged record file " + input.string() + ": " +
           IoError(errno, "").describe() + "\n");
    }
  }
}

}  // namespace runner
