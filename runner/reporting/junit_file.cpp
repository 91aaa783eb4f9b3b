#include "runner/reporting/junit_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <utility>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/temporary_file.hpp"
#include "runner/reporting/formats/junit.hpp"
#include "runner/reporting/terminal.hpp"

namespace runner {
namespace {

/// Whether something other than a regular file sits at `path` (a device, a FIFO, a link, a
/// directory): the document goes into it, as the log file does, and never takes its place.
bool holds_a_special_file(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

/// Where the document goes. A regular file, or none, is replaced whole by a temporary file
/// renamed onto it when the run ends, so that a reader finds the whole document or none (and
/// a temporary file that goes unfinished is removed); anything else is written in place.
class DocumentFile {
 public:
  explicit DocumentFile(const std::string& path) : path_(path) {
    const std::string failure = "cannot create the JUnit file ";
    if (holds_a_special_file(path)) {
      in_place_ = FileDescriptor::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0666,
                                       failure + path);
    } else {
      temporary_.emplace(path, 0666, failure);
    }
  }

  int fd() const { return temporary_ ? temporary_->fd() : in_place_.get(); }

  /// Puts the whole document in its final place.
  void finish() {
    if (temporary_) {
      temporary_->rename_onto_target("cannot write the JUnit file " + temporary_->path().string());
    } else {
      in_place_.close("cannot write the JUnit file " + path_);
    }
  }

 private:
  std::string path_;
  FileDescriptor in_place_;
  std::optional<TemporaryFile> temporary_;
};

class JunitFileReport : public ReportFormatter {
 public:
  JunitFileReport(std::unique_ptr<ReportFormatter> primary, const std::string& path,
                  const ReportSettings& settings)
      : primary_(std::move(primary)),
        file_(path),
        junit_(raw_sink(file_.fd(), "cannot write the JUnit file " + path), settings) {}

  // A listing writes no document; only the primary report takes part.
  void list_start() override { primary_->list_start(); }
  void list_entry(const CaseDescriptor& descriptor, std::string_view kind_word) override {
    primary_->list_entry(descriptor, kind_word);
  }
  void list_end(const ListSummary& summary) override { primary_->list_end(summary); }

  void run_start(std::uint64_t count, std::optional<std::uint64_t> seed) override {
    primary_->run_start(count, seed);
    junit_.run_start(count, seed);
  }
  void case_started(const CaseDescriptor& descriptor) override {
    primary_->case_started(descriptor);
    junit_.case_started(descriptor);
  }
  void case_still_running(const CaseDescriptor& descriptor) override {
    primary_->case_still_running(descriptor);
    junit_.case_still_running(descriptor);
  }
  void case_result(const CaseDescriptor& descriptor, const CaseResult& result,
                   std::optional<Duration> duration, std::string_view captured) override {
    primary_->case_result(descriptor, result, duration, captured);
    junit_.case_result(descriptor, result, duration, captured);
  }
  bool run_end(const RunSummary& summary) override {
    const bool success = primary_->run_end(summary);
    junit_.run_end(summary);
    file_.finish();
    return success;
  }

 private:
  std::unique_ptr<ReportFormatter> primary_;
  DocumentFile file_;
  JunitReport junit_;
};

}  // namespace

std::unique_ptr<ReportFormatter> with_junit_file(std::unique_ptr<ReportFormatter> primary,
                                                 const std::string& path,
                                                 const ReportSettings& settings) {
  return std::make_unique<JunitFileReport>(std::move(primary), path, settings);
}

}  // namespace runner
