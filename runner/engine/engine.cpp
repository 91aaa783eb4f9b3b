/*
 * Carries out a console run or a listing from the selected options. A run opens its outputs first
 * (report, JUnit file, log, shard status file), then plans the cases, lets a Scheduler work
 * through the queue and after it the benchmarks, and closes the report. The RunSummary is the
 * state they share: the plan fills in its totals, the scheduler is handed it by reference, and the
 * report's end and the RunOutcome are drawn from it. A listing goes through the same report
 * interface but schedules nothing.
 */
#include "runner/engine/engine.hpp"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <thread>

#include "runner/core/case_result.hpp"
#include "runner/core/exit_status.hpp"
#include "runner/core/number_parsing.hpp"
#include "runner/core/number_text.hpp"
#include "runner/core/signal_name.hpp"
#include "runner/core/variable_names.hpp"
#include "runner/engine/marker_files.hpp"
#include "runner/engine/scheduler.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/outcome_channel.hpp"
#include "runner/reporting/junit_file.hpp"
#include "runner/reporting/result_log.hpp"
#include "runner/reporting/terminal.hpp"
#include "runner/selection/selection.hpp"

namespace runner {
namespace {

using Clock = OutcomeChannel::Clock;

// Stays 0 unless benchmarks are run. Otherwise it is the longest benchmark name in bytes, taken
// over all cases handed in, before any selection: names of 5 and 12 bytes give 12.
std::size_t padded_name_width(std::span<const TestCase* const> cases, const RunOptions& options) {
  std::size_t width = 0;
  if (!options.run_benchmarks) return width;
  for (const TestCase* test_case : cases) {
    if (test_case->is_benchmark()) width = std::max(width, test_case->descriptor.name.size());
  }
  return width;
}

// The report of the format chosen, and beside it the JUnit file when one is asked for; made
// before anything is written, so that a file that cannot be created stops the run unstarted.
std::unique_ptr<ReportFormatter> run_report(const RunOptions& options,
                                            const ReportSettings& settings,
                                            const EngineSeams& seams) {
  std::unique_ptr<ReportFormatter> report = seams.make_report(settings);
  if (!options.junit_file) return report;
  return with_junit_file(std::move(report), *options.junit_file, settings);
}

// Tells the build system, before the run starts, that this run took its shard.
void touch_shard_status_file(const RunOptions& options) {
  if (!options.shard || !options.shard->status_file) return;
  const std::string& path = *options.shard->status_file;
  touch_file(path, "cannot touch the shard status file " + path);
}

// A timings file that names none of the cases balances nothing: the shards then split as the
// stride does, and each is as slow as the file was meant to prevent.
void warn_of_untimed_shards(const RunPlan& plan, const RunOptions& options,
                            const EngineSeams& seams) {
  // The plan may set this flag only when a timings file was given, because `shard_timings` is
  // dereferenced below without a check of its own.
  if (!plan.timings_name_no_case || !seams.warn) return;
  seams.warn(std::string("warning: ") + kTimingsVar + ": " + options.shard_timings->file +
             " names none of the selected cases; each counts the same, as without timings\n");
}

}  // namespace

std::size_t worker_count(const RunOptions& options) {
  if (options.test_threads) return *options.test_threads;
  // The standard library answers 0 when it cannot tell the number of processors; one worker then
  // serves, which makes run_console take the serial path.
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : processors;
}

RunOutcome run_console(const RunOptions& options, std::span<const TestCase* const> cases,
                       const EngineSeams& seams, Interrupt* interrupt,
                       const std::function<void()>& before_run_end, const RunRecords& records) {
  const std::size_t workers = worker_count(options);
  ReportSettings settings;
  settings.format = options.format;
  settings.use_color =
      color_enabled(options.color, options.no_capture, seams.stdout_is_tty, seams.env);
  // Decided by the number of workers alone, so a single case run with four workers still counts as
  // parallel.
  settings.parallel = workers > 1;
  settings.name_width = padded_name_width(cases, options);
  settings.time_options = options.time_options;
  settings.show_output = options.show_output;
  settings.junit_top_level_class = seams.junit_top_level_class;
  const std::unique_ptr<ReportFormatter> report = run_report(options, settings, seams);

  std::optional<ResultLog> log;
  if (options.logfile) log.emplace(*options.logfile);
  touch_shard_status_file(options);
  // The clock starts before planning, so the elapsed time includes reading the plan together but
  // not opening the report and the log.
  const Clock::time_point start = Clock::now();

  RunPlan plan = plan_run(cases, options, records.history);
  warn_of_untimed_shards(plan, options, seams);
  if (plan.nothing_to_rerun && records.note) {
    records.note("nothing to rerun: no selected case failed in its latest record\n");
  }
  RunSummary summary;
  summary.keeps_successes = options.show_output;
  summary.filtered_out = plan.filtered_out;
  // Taken while the plan still holds its queue, which is emptied below. With 8 queued cases and 2
  // benchmarks the total is 10, the figure that the unreported count is later measured against.
  summary.total = plan.queue.size() + plan.benchmarks.size();
  report->run_start(summary.total, plan.seed);

  std::deque<QueuedCase> queue(std::make_move_iterator(plan.queue.begin()),
                               std::make_move_iterator(plan.queue.end()));
  // The plan's husks would stay for the whole run: with many cases, megabytes of them.
  std::vector<QueuedCase>().swap(plan.queue);

  open_console_to_cases();
  // The scheduler gets the report and summary by reference and the log as a plain pointer, null
  // without a log file, so all three must outlive it.
  Scheduler scheduler(options, *report, summary, log ? &*log : nullptr, seams.long_running_warning,
                      interrupt, records.recorder);
  const bool completed = workers == 1 ? scheduler.run_serial(std::move(queue))
                                      : scheduler.run_parallel(std::move(queue), workers);
  // Benchmarks wait until the whole queue is done and are skipped when it did not complete. They
  // are part of the total, so skipped ones show up as unreported.
  if (completed && options.run_benchmarks) scheduler.run_benchmarks(plan.benchmarks);

  summary.elapsed = std::chrono::duration_cast<Duration>(Clock::now() - start);
  const std::uint64_t reported =
      summary.passed + summary.failed + summary.ignored + summary.measured;
  [[maybe_unused]] const bool interrupted = interrupt != nullptr && interrupt->requested();
  // Only fail-fast or an interrupt may leave cases without a report; in any other run a mismatch
  // means that a case was lost or counted twice.
  assert((options.fail_fast || interrupted || reported == summary.total) &&
         "every selected case must be reported exactly once");
  // Left at its default otherwise; the check of `every_case_passed` below relies on 0 meaning that
  // no interrupt came.
  if (interrupted) summary.interrupted_by = interrupt->signal();
  // The last record is the last word: cases still running are past being reported, and what
  // they would still write or print no longer belongs to this run.
  if (before_run_end) before_run_end();
  close_console_to_cases();
  // The report's verdict alone sets the exit status, so `run_end` has to see the summary complete,
  // with the elapsed time and the interrupt filled in.
  const int status = report->run_end(summary) ? kSuccessStatus : kFailureStatus;
  RunOutcome outcome;
  // Threads given up may still be running, so the outcome has to tell the caller which kind of
  // exit is possible.
  if (scheduler.abandoned()) {
    outcome.end = ExitAbandoningThreads{status};
  } else {
    outcome.end = ExitNormally{status};
  }
  // With a total of 10, of which 5 passed, 1 failed and 1 was ignored, 3 remain unreported.
  outcome.unreported = summary.total - reported;
  // Stricter than the exit status: the count is held against every case handed in, not the planned
  // total. A shard that runs 4 of 10 cases may succeed, yet this stays false.
  outcome.every_case_passed = status == kSuccessStatus && summary.filtered_out == 0 &&
                              summary.ignored == 0 && summary.failed == 0 &&
                              summary.interrupted_by == 0 && reported == cases.size();
  return outcome;
}

void list_console(const RunOptions& options, std::span<const TestCase* const> cases,
                  const EngineSeams& seams) {
  ReportSettings settings;
  settings.format = options.format;
  settings.listing = true;
  const std::unique_ptr<ReportFormatter> report = seams.make_report(settings);
  std::optional<ResultLog> log;
  if (options.logfile) log.emplace(*options.logfile);
  report->list_start();
  ListSummary counts;
  for (const TestCase& test_case : select_cases(cases, options)) {
    const std::string_view kind_word = test_case.is_benchmark() ? "benchmark" : "test";
    report->list_entry(test_case.descriptor, kind_word);
    if (log) log->write(std::string(kind_word) + " " + test_case.descriptor.name + "\n");
    // The conditional picks the counter itself, which is then incremented. An ignored test is
    // counted twice, once by its kind and once as ignored.
    ++(test_case.is_benchmark() ? counts.benchmarks : counts.tests);
    if (test_case.descriptor.ignore) ++counts.ignored;
  }
  report->list_end(counts);
}

}  // namespace runner
