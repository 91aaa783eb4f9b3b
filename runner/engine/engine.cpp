#include "runner/engine/engine.hpp"

#include <algorithm>
#include <cassert>
#include <deque>
#include <map>
#include <thread>

#include "runner/cli/number_parsing.hpp"
#include "runner/core/case_result.hpp"
#include "runner/engine/marker_files.hpp"
#include "runner/execution/case_execution.hpp"
#include "runner/execution/failure.hpp"
#include "runner/execution/outcome_channel.hpp"
#include "runner/reporting/junit_file.hpp"
#include "runner/reporting/result_log.hpp"
#include "runner/reporting/terminal.hpp"
#include "runner/selection/selection.hpp"

namespace runner {
namespace {

using Clock = OutcomeChannel::Clock;

struct QueuedCase {
  std::uint64_t id;
  TestCase test_case;
};

// The scheduling state of one run, kept on the runner's thread. Cases still running when it
// goes away (fail-fast, I/O error) are abandoned, never awaited.
class Scheduler {
 public:
  Scheduler(const RunOptions& options, ReportFormatter& report, RunSummary& summary, ResultLog* log,
            Duration warning)
      : options_(options), report_(report), summary_(summary), log_(log), warning_(warning) {}

  ~Scheduler() {
    for (auto& [id, handle] : running_) abandon_case(std::move(handle));
  }

  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  bool abandoned() const { return !running_.empty(); }

  /// Runs the queue one case at a time; false when fail-fast stopped it.
  bool run_serial(std::deque<QueuedCase> queue) {
    for (QueuedCase& next : queue) {
      report_.case_started(next.test_case.descriptor);
      std::optional<CaseHandle> handle =
          start_case(next.id, std::move(next.test_case), options_, channel_);
      if (handle_outcome(finish_case(std::move(handle), *channel_))) return false;
    }
    return true;
  }

  /// Keeps up to `workers` cases running; false when fail-fast stopped it.
  bool run_parallel(std::deque<QueuedCase> queue, std::size_t workers) {
    while (!queue.empty() || !running_.empty()) {
      while (running_.size() < workers && !queue.empty()) {
        start_tracked(std::move(queue.front()));
        queue.pop_front();
      }
      CaseOutcome outcome = wait_for_outcome();
      auto found = running_.find(outcome.id);
      assert(found != running_.end() && "an outcome arrived for a case that is not running");
      std::optional<CaseHandle> handle = std::move(found->second);
      running_.erase(found);
      join_case(std::move(handle), outcome);
      if (handle_outcome(std::move(outcome))) return false;
    }
    return true;
  }

  /// Measures the benchmarks one at a time on this thread; false when fail-fast stopped it.
  bool run_benchmarks(const std::vector<QueuedCase>& benchmarks) {
    for (const QueuedCase& next : benchmarks) {
      report_.case_started(next.test_case.descriptor);
      if (handle_outcome(run_benchmark(next.id, next.test_case, options_))) return false;
    }
    return true;
  }

 private:
  struct Deadline {
    std::uint64_t id;
    CaseDescriptor descriptor;
    Clock::time_point at;
  };

  void start_tracked(QueuedCase next) {
    const Clock::time_point deadline = Clock::now() + warning_;
    report_.case_started(next.test_case.descriptor);
    deadlines_.push_back(Deadline{next.id, next.test_case.descriptor, deadline});
    running_[next.id] = start_case(next.id, std::move(next.test_case), options_, channel_);
  }

  CaseOutcome wait_for_outcome() {
    while (true) {
      std::optional<CaseOutcome> outcome =
          deadlines_.empty() ? channel_->receive() : channel_->receive_until(deadlines_.front().at);
      warn_long_running();
      if (outcome) return std::move(*outcome);
    }
  }

  void warn_long_running() {
    const Clock::time_point now = Clock::now();
    while (!deadlines_.empty() && deadlines_.front().at <= now) {
      if (running_.count(deadlines_.front().id) != 0) {
        report_.case_still_running(deadlines_.front().descriptor);
      }
      deadlines_.pop_front();
    }
  }

  // Log line, report, count; answers whether fail-fast ends the scheduling.
  bool handle_outcome(CaseOutcome outcome) {
    if (log_ != nullptr) {
      log_->write(result_log_line(outcome.descriptor, outcome.result, outcome.duration));
    }
    report_.case_result(outcome.descriptor, outcome.result, outcome.duration, outcome.captured,
                        summary_);
    const bool stops_the_run = options_.fail_fast && is_failure(outcome.result);
    // Counted after the report, so the report saw the summary as it stood before.
    count_outcome(summary_, std::move(outcome));
    return stops_the_run;
  }

  const RunOptions& options_;
  ReportFormatter& report_;
  RunSummary& summary_;
  ResultLog* log_;
  Duration warning_;
  std::shared_ptr<OutcomeChannel> channel_ = std::make_shared<OutcomeChannel>();
  std::map<std::uint64_t, std::optional<CaseHandle>> running_;
  std::deque<Deadline> deadlines_;
};

std::size_t padded_name_width(std::span<const TestCase* const> cases, const RunOptions& options) {
  std::size_t width = 0;
  if (!options.run_benchmarks) return width;
  for (const TestCase* test_case : cases) {
    if (test_case->is_benchmark()) width = std::max(width, test_case->descriptor.name.size());
  }
  return width;
}

std::deque<QueuedCase> run_queue(std::vector<TestCase> tests, std::optional<std::uint64_t> seed) {
  std::deque<QueuedCase> queue;
  for (std::size_t i = 0; i < tests.size(); ++i) queue.push_back({i, std::move(tests[i])});
  if (!seed) return queue;
  std::vector<std::string_view> names;
  for (const QueuedCase& queued : queue) names.push_back(queued.test_case.descriptor.name);
  std::deque<QueuedCase> shuffled;
  for (const std::size_t index : shuffle_order(*seed, names)) shuffled.push_back(queue[index]);
  return shuffled;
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

}  // namespace

std::size_t worker_count(const RunOptions& options, const EnvLookup& env) {
  if (options.test_threads) return *options.test_threads;
  if (const std::optional<std::string> value = env(kThreadsVar)) {
    const ParsedNumber parsed = parse_word(*value);
    if (!parsed.value || *parsed.value == 0) {
      fail(std::string(kThreadsVar) + " is `" + *value + "`, should be a positive integer.");
    }
    return static_cast<std::size_t>(*parsed.value);
  }
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : processors;
}

RunEnd run_console(const RunOptions& options, std::span<const TestCase* const> cases,
                   const EngineSeams& seams) {
  const std::size_t workers = worker_count(options, seams.env);
  ReportSettings settings;
  settings.format = options.format;
  settings.use_color =
      color_enabled(options.color, options.no_capture, seams.stdout_is_tty, seams.env);
  settings.parallel = workers > 1;
  settings.name_width = padded_name_width(cases, options);
  settings.time_options = options.time_options;
  settings.show_output = options.show_output;
  const std::unique_ptr<ReportFormatter> report = run_report(options, settings, seams);

  std::optional<ResultLog> log;
  if (options.logfile) log.emplace(*options.logfile);
  touch_shard_status_file(options);
  const Clock::time_point start = Clock::now();

  RunSelection selection = select_for_run(cases, options);
  RunSummary summary;
  summary.filtered_out = selection.filtered_out;
  summary.total = selection.tests.size() + selection.benchmarks.size();
  const std::optional<std::uint64_t> seed = shuffle_seed(options);
  report->run_start(summary.total, seed);

  const std::size_t test_count = selection.tests.size();
  std::deque<QueuedCase> queue = run_queue(std::move(selection.tests), seed);
  std::vector<QueuedCase> benchmarks;
  for (TestCase& bench : selection.benchmarks) {
    bench.descriptor.padding = NamePadding::PadOnRight;
    benchmarks.push_back({test_count + benchmarks.size(), std::move(bench)});
  }

  Scheduler scheduler(options, *report, summary, log ? &*log : nullptr, seams.long_running_warning);
  const bool completed = workers == 1 ? scheduler.run_serial(std::move(queue))
                                      : scheduler.run_parallel(std::move(queue), workers);
  if (completed && options.run_benchmarks) scheduler.run_benchmarks(benchmarks);

  summary.elapsed = std::chrono::duration_cast<Duration>(Clock::now() - start);
  assert((options.fail_fast ||
          summary.passed + summary.failed + summary.ignored + summary.measured == summary.total) &&
         "every selected case must be reported exactly once");
  RunEnd end;
  end.success = report->run_end(summary);
  end.abandoned = scheduler.abandoned();
  return end;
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
    ++(test_case.is_benchmark() ? counts.benchmarks : counts.tests);
    if (test_case.descriptor.ignore) ++counts.ignored;
  }
  report->list_end(counts);
}

}  // namespace runner
