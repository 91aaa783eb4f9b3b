#include "runner/engine/record_keeping.hpp"

#include <string>
#include <utility>
#include <vector>

#include "runner/core/io_error.hpp"
#include "runner/records/timings_writer.hpp"

namespace runner {

RecordKeeping::RecordKeeping(const Settings& settings, std::filesystem::path executable,
                             RecordWarning warn, RunRecorder::WallClock clock)
    : settings_(settings),
      directory_(records_directory(settings.records, executable)),
      warn_(std::move(warn)),
      clock_(clock),
      recorder_(std::move(clock)) {}

RunRecords RecordKeeping::for_run() {
  const RunOptions& options = settings_.options;
  const bool needs_history = options.rerun_failed || options.recorded_order != RecordedOrder::Usual;
  if (needs_history && !history_) {
    history_ = directory_ ? read_record_directory(*directory_, warn_) : RecordBook();
  }
  return RunRecords{history_ ? &*history_ : nullptr, &recorder_, warn_};
}

void RecordKeeping::finish(std::span<const TestCase* const> cases) {
  const Written written = write_record();
  if (settings_.records.write_timings) {
    write_timings(*settings_.records.write_timings, written, cases);
  }
}

// A run that reported no case (a rerun with nothing to rerun) adds no file.
RecordKeeping::Written RecordKeeping::write_record() {
  if (!directory_ || recorder_.records().empty()) return Written::NothingToWrite;
  const std::int64_t now_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(clock_().time_since_epoch()).count();
  try {
    write_record_file(*directory_, recorder_.records(), now_ns);
  } catch (const IoError& error) {
    warn_(std::string("warning: this run's record was not written: ") + error.what() + "\n");
    return Written::Failed;
  }
  try {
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
  for (const CaseRecord& record : recorder_.records()) book.add(record.name, record.fields);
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
