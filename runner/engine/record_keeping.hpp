#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runner/core/case_descriptor.hpp"
#include "runner/engine/engine.hpp"
#include "runner/records/record_book.hpp"
#include "runner/records/record_directory.hpp"
#include "runner/records/run_recorder.hpp"
#include "runner/settings/settings.hpp"

namespace runner {

/// The records of one run: where they go, the history the run reads when its options need it
/// (a rerun of what failed, an order from the records), and what the run leaves at its end (its
/// record, the directory kept within its bound, the timings file). Nothing here changes the
/// run's report or status: whatever fails is a `warning:` line.
class RecordKeeping {
 public:
  /// `executable` is the program's path, whose name places the records when no directory is
  /// named (empty: no records unless the settings name a directory); `warn` takes whole lines.
  RecordKeeping(
      const Settings& settings, std::filesystem::path executable, RecordWarning warn,
      RunRecorder::WallClock clock = [] { return std::chrono::system_clock::now(); });
  RecordKeeping(const RecordKeeping&) = delete;
  RecordKeeping& operator=(const RecordKeeping&) = delete;

  /// What the run is given: the history, read now when its options need it, and the recorder.
  RunRecords for_run();

  /// Writes the run's record and keeps the directory within its bound, then writes the timings
  /// file when one is asked for, over the names of `cases`. Called once the report is complete.
  void finish(std::span<const TestCase* const> cases);

 private:
  /// What became of the run's record.
  enum class Written { Yes, NothingToWrite, Failed };

  /// Adds a record the run made to its record file, made with the first one, and keeps it when
  /// a timings file is to be written.
  void take(const CaseRecord& record);
  std::int64_t now_ns() const;
  Written write_record();
  void write_timings(const std::filesystem::path& file, Written written,
                     std::span<const TestCase* const> cases);

  const Settings& settings_;
  std::optional<std::filesystem::path> directory_;
  RecordWarning warn_;
  RunRecorder::WallClock clock_;
  RunRecorder recorder_;
  std::optional<RecordBook> history_;
  std::unique_ptr<PendingRecordFile> record_file_;
  /// Why the record file could not be made or written; nothing more is tried then.
  std::optional<std::string> record_failure_;
  /// This run's records, kept only for a timings file, which must hold them even when the
  /// record file failed.
  std::vector<CaseRecord> kept_for_timings_;
};

}  // namespace runner
