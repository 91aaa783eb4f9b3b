#include "runner/reporting/junit_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <utility>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/execution/emergency_cleanup.hpp"
#include "runner/reporting/formats/junit.hpp"
#include "runner/reporting/terminal.hpp"

namespace runner {
namespace {

/// A file written under a temporary name beside its final one, and renamed onto it once whole.
/// Removed again when it goes unfinished (the run ended early).
class PendingFile {
 public:
  explicit PendingFile(std::string path)
      : path_(std::move(path)),
        // The process id keeps two runs that share the file (shards, say) out of each other's way.
        temporary_path_(path_ + "." + std::to_string(::getpid()) + ".tmp"),
        noted_(temporary_path_.c_str()),
        file_(FileDescriptor::open(temporary_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666,
                                   "cannot create the JUnit file " + temporary_path_)) {}
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    if (!finished_) ::unlink(temporary_path_.c_str());
  }

  int fd() const { return file_.get(); }

  /// Closes the temporary file and puts it in its final place.
  void finish() {
    file_.close("cannot write the JUnit file " + temporary_path_);
    if (::rename(temporary_path_.c_str(), path_.c_str()) != 0) {
      throw_io_error("cannot rename " + temporary_path_ + " to " + path_);
    }
    finished_ = true;
  }

 private:
  std::string path_;
  std::string temporary_path_;
  // Unlinked however the process ends, a fatal signal or an abort included.
  NotedTemporaryFile noted_;
  FileDescriptor file_;
  bool finished_ = false;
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
                   std::optional<Duration> duration, std::string_view captured,
                   const RunSummary& summary) override {
    primary_->case_result(descriptor, result, duration, captured, summary);
    junit_.case_result(descriptor, result, duration, captured, summary);
  }
  bool run_end(const RunSummary& summary) override {
    const bool success = primary_->run_end(summary);
    junit_.run_end(summary);
    file_.finish();
    return success;
  }

 private:
  std::unique_ptr<ReportFormatter> primary_;
  PendingFile file_;
  JunitReport junit_;
};

}  // namespace

std::unique_ptr<ReportFormatter> with_junit_file(std::unique_ptr<ReportFormatter> primary,
                                                 const std::string& path,
                                                 const ReportSettings& settings) {
  return std::make_unique<JunitFileReport>(std::move(primary), path, settings);
}

}  // namespace runner
