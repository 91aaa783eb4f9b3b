/*
 * Collects the records a run makes and stores them once it is over. The recorder lent out by
 * for_run passes each record to take, which adds it to a pending file and, when timings are
 * wanted, to a list in memory. After the run, finish completes that file, bounds the directory and
 * builds the timings from both sources. An I/O error caught on the way becomes a warning.
 */
#include "runner/engine/record_keeping.hpp"

#include <string>
#include <utility>
#include <vector>

#include "runner/core/io_error.hpp"
#include "runner/records/timings_writer.hpp"

namespace runner {

// The recorder's callback holds this object's address, and settings_ is a reference that must
// outlive the object.
RecordKeeping::RecordKeeping(const Settings& settings, std::filesystem::path executable,
                             RecordWarning warn, RunRecorder::WallClock clock)
    : settings_(settings),
      directory_(records_directory(settings.records, executable)),
      warn_(std::move(warn)),
      clock_(clock),
      recorder_([this](const CaseRecord& record) { take(record); }, std::move(clock)) {}

RunRecords RecordKeeping::for_run() {
  const RunOptions& options = settings_.options;
  const bool needs_history = options.rerun_failed || options.recorded_order != RecordedOrder::Usual;
  // The history is read once and reused by later calls. The run gets a pointer into history_, so
  // this object must outlive that use; null means no history was needed, an empty book that there
  // is no directory.
  if (needs_history && !history_) {
    history_ = directory_ ? read_record_directory(*directory_, warn_) : RecordBook();
  }
  return RunRecords{history_ ? &*history_ : nullptr, &recorder_, warn_};
}

void RecordKeeping::finish(std::span<const TestCase* const> cases) {
  // The record goes first, because the timings are computed from the directory read back with it
  // in place.
  const Written written = write_record();
  if (settings_.records.write_timings) {
    write_timings(*settings_.records.write_timings, written, cases);
  }
}

void RecordKeeping::take(const CaseRecord& record) {
  // Kept before the early return below, so the timings have the record even without a directory or
  // after a failure.
  if (settings_.records.write_timings) kept_for_timings_.push_back(record);
  if (!directory_ || record_failure_) return;
  try {
    if (!record_file_) record_file_ = std::make_unique<PendingRecordFile>(*directory_, now_ns());
    record_file_->add(record);
  } catch (const IoError& error) {
    // Said once the report is complete: a warning now would land in the middle of it.
    record_failure_ = error.what();
    // Dropping the file here and keeping the reason makes write_record skip finishing it and go
    // straight to the warning.
    record_file_.reset();
  }
}

std::int64_t RecordKeeping::now_ns() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_().time_since_epoch()).count();
}

// A run that reported no case (a rerun with nothing to rerun) adds no file.
RecordKeeping::Written RecordKeeping::write_record() {
  if (record_file_) {
    try {
      record_file_->finish();
    } catch (const IoError& error) {
      record_failure_ = error.what();
    }
    record_file_.reset();
  } else if (!record_failure_) {
    return Written::NothingToWrite;
  }
  if (record_failure_) {
    warn_("warning: this run's record was not written: " + *record_failure_ + "\n");
    return Written::Failed;
  }
  try {
    // A failure to merge old files leaves the answer at Yes, since this run's own record is
    // already finished.
    bound_record_directory(*directory_, kRecordFileLimit, warn_);
  } catch (const IoError& error) {
    warn_(std::string("warning: the oldest record files were not merged: ") + error.what() + "\n");
  }
  return Written::Yes;
}

// From every record in the directory and this run's; from this run's alone when the directory
// just failed, which has been said once already.
void RecordKeeping::write_timings(const std::filesystem::path& file, Written written,
                                  std::span<const TestCase* const> cases) {
  const bool readable = directory_ && written != Written::Failed;
  RecordBook book = readable ? read_record_directory(*directory_, warn_) : RecordBook();
  for (const CaseRecord& record : kept_for_timings_) book.add(record.name, record.fields);
  std::vector<std::string> known;
  known.reserve(cases.size());
  for (const TestCase* test_case : cases) known.push_back(test_case->descriptor.name);
  try {
    if (const std::optional<std::string> refused = write_timings_file(file, book, known)) {
      warn_("warning: the timings file was not written: " + *refused + "\n");
    }
  } catch (const IoError& error) {
    warn_(std::string("warning: the timings file was not written: ") + error.what() + "\n");
  }
}

}  // namespace runner
