#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runner/containment/interrupt.hpp"
#include "runner/core/case_descriptor.hpp"
#include "runner/core/environment.hpp"
#include "runner/core/records.hpp"
#include "runner/core/run_outcome.hpp"
#include "runner/core/setting_error.hpp"
#include "runner/records/record_book.hpp"
#include "runner/records/run_recorder.hpp"
#include "runner/reporting/report_formatter.hpp"

namespace runner {

/// Makes the report object of a run or listing from its settings (the sink is the maker's).
using ReportMaker = std::function<std::unique_ptr<ReportFormatter>(const ReportSettings&)>;

/// What the engine takes from its surroundings; tests supply their own.
struct EngineSeams {
  /// The runner's environment: values that are not valid UTF-8 count as absent.
  EnvLookup env;
  /// The environment as it is, which a suite's before-run hook is handed; unset, `env` serves.
  EnvLookup env_as_is;
  ReportMaker make_report;
  /// Whether standard output is an interactive terminal, for the colour rule.
  bool stdout_is_tty = false;
  /// How long a case runs in a parallel run before it is reported as still running.
  Duration long_running_warning = std::chrono::seconds(60);
  /// Set for a process's own run: it is contained (run_containment.hpp), so that whatever the
  /// run starts ends with it. Tests that run in their own process leave it off.
  bool contain_run = false;
  /// Where the run's own warning lines go (each ends in a line feed): standard error for a
  /// process's run; unset, they are dropped.
  std::function<void(std::string_view line)> warn;
  /// The program's own path, whose name places its records by default; empty in tests that
  /// run in their own process, which then keep records only where the settings say.
  std::filesystem::path executable;
  /// The JUnit class of the top-level unit cases: the program under test.
  std::string junit_top_level_class{kUnnamedProgramClass};
};

/// What a run takes from the records of earlier runs and gives to its own.
struct RunRecords {
  /// Every case's latest record, for a rerun of what failed or an order taken from them.
  const RecordBook* history = nullptr;
  /// Told every case reported.
  RunRecorder* recorder = nullptr;
  /// Told the line (line feed included) that says a rerun of what failed found nothing to run.
  std::function<void(std::string_view line)> note;
};

/// The number of cases run at once: `test_threads`, else the logical processors or 1.
std::size_t worker_count(const RunOptions& options);

/// Runs the selected cases (the shard's share, when sharded) and reports them, to the JUnit
/// file as well when one is set; throws `IoError` when a report, the log, the JUnit file or the
/// shard status file fails. Once `interrupt` is requested no further case starts; the cases
/// running are reported as they end until the interrupt's deadline, then given up, and the
/// report is finished as usual, the cases given up reported as failed with what they printed so
/// far, and the summary marked as interrupted. `before_run_end` is called once no further case is
/// reported, just before the report's end is written. `records` gives the history a rerun or an
/// order from the records reads, and takes each case's record.
RunOutcome run_console(const RunOptions& options, std::span<const TestCase* const> cases,
                       const EngineSeams& seams, Interrupt* interrupt = nullptr,
                       const std::function<void()>& before_run_end = {},
                       const RunRecords& records = {});

/// Lists the selected cases; throws `IoError` when a write fails.
void list_console(const RunOptions& options, std::span<const TestCase* const> cases,
                  const EngineSeams& seams);

}  // namespace runner
