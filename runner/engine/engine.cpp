#include "runner/engine/engine.hpp"

#include <algorithm>
#include <cassert>
#include <deque>
#include <iterator>
#include <map>
#include <thread>

#include "runner/core/case_result.hpp"
#include "runner/core/exit_status.hpp"
#include "runner/core/number_parsing.hpp"
#include "runner/core/number_text.hpp"
#include "runner/core/signal_name.hpp"
#include "runner/engine/marker_files.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/case_execution.hpp"
#include "runner/execution/outcome_channel.hpp"
#include "runner/reporting/junit_file.hpp"
#include "runner/reporting/result_log.hpp"
#include "runner/reporting/terminal.hpp"
#include "runner/selection/selection.hpp"

namespace runner {
namespace {

using Clock = OutcomeChannel::Clock;

// The scheduling state of one run, kept on the runner's thread. Cases still running when it
// goes away (fail-fast, I/O error, an interrupt they outlasted) are abandoned, never awaited.
class Scheduler {
 public:
  Scheduler(const RunOptions& options, ReportFormatter& report, RunSummary& summary, ResultLog* log,
            Duration warning, Interrupt* interrupt)
      : options_(options),
        report_(report),
        summary_(summary),
        log_(log),
        warning_(warning),
        interrupt_(interrupt) {
    // An interrupt wakes the runner's thread wherever it waits for an outcome.
    if (interrupt_ != nullptr) interrupt_->set_waker([channel = channel_] { channel->wake(); });
  }

  ~Scheduler() {
    if (interrupt_ != nullptr) interrupt_->set_waker({});
    for (auto& [id, running] : running_) abandon_case(std::move(running.handle));
  }

  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  bool abandoned() const { return given_up_ || !running_.empty(); }

  /// Runs the queue one case at a time; false when fail-fast or an interrupt stopped it. After
  /// an interrupt no case starts, and the one running is awaited until the interrupt's deadline.
  bool run_serial(std::deque<QueuedCase> queue) {
    const auto give_up = [this] { return interrupted() && Clock::now() >= interrupt_->deadline(); };
    for (QueuedCase& next : queue) {
      if (interrupted()) return false;
      report_.case_started(next.test_case.descriptor);
      const CaseDescriptor descriptor = next.test_case.descriptor;
      const Clock::time_point started = Clock::now();
      std::optional<CaseHandle> handle =
          start_case(next.id, std::move(next.test_case), options_, channel_);
      const std::shared_ptr<CaptureBuffer> capture = handle ? handle->capture : nullptr;
      std::optional<CaseOutcome> outcome = finish_case(std::move(handle), *channel_, give_up);
      if (!outcome) {
        given_up_ = true;
        handle_outcome(given_up_outcome(next.id, descriptor, started, capture.get()));
        return false;
      }
      if (handle_outcome(std::move(*outcome))) return false;
    }
    return !interrupted();
  }

  /// Keeps up to `workers` cases running; false when fail-fast or an interrupt stopped it. After
  /// an interrupt no case starts, and those running are awaited until the interrupt's deadline.
  bool run_parallel(std::deque<QueuedCase> queue, std::size_t workers) {
    while (!queue.empty() || !running_.empty()) {
      while (running_.size() < workers && !queue.empty() && !interrupted()) {
        start_tracked(std::move(queue.front()));
        queue.pop_front();
      }
      if (running_.empty()) break;
      std::optional<CaseOutcome> outcome = wait_for_outcome();
      if (!outcome) {
        give_up_running();
        return false;
      }
      auto found = running_.find(outcome->id);
      assert(found != running_.end() && "an outcome arrived for a case that is not running");
      RunningCase running = std::move(found->second);
      running_.erase(found);
      join_case(std::move(running.handle), *outcome);
      if (handle_outcome(std::move(*outcome))) return false;
    }
    return !interrupted();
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
  // The case's descriptor is the running case's: one copy a case.
  struct Deadline {
    std::uint64_t id;
    Clock::time_point at;
  };

  /// A case on its thread, with what the report needs should the run give it up.
  struct RunningCase {
    std::optional<CaseHandle> handle;
    CaseDescriptor descriptor;
    Clock::time_point started;
  };

  bool interrupted() const { return interrupt_ != nullptr && interrupt_->requested(); }

  void start_tracked(QueuedCase next) {
    const Clock::time_point now = Clock::now();
    report_.case_started(next.test_case.descriptor);
    deadlines_.push_back(Deadline{next.id, now + warning_});
    RunningCase running{std::nullopt, next.test_case.descriptor, now};
    running.handle = start_case(next.id, std::move(next.test_case), options_, channel_);
    running_.emplace(next.id, std::move(running));
  }

  // The failed outcome of a case still running once the interrupt's patience is over, with what
  // it printed until then.
  CaseOutcome given_up_outcome(std::uint64_t id, const CaseDescriptor& descriptor,
                               Clock::time_point started, const CaptureBuffer* capture) const {
    return CaseOutcome{id, descriptor, result::FailedWithMessage{interrupted_message(started)},
                       std::nullopt, capture != nullptr ? capture->contents() : std::string()};
  }

  std::string interrupted_message(Clock::time_point started) const {
    const Duration ran = std::chrono::duration_cast<Duration>(
        std::max(interrupt_->requested_at() - started, Clock::duration::zero()));
    return "the case was still running when the run was interrupted by " +
           signal_name(interrupt_->signal()) + ", after " + seconds_text(ran, 2) + "s";
  }

  // Reports every case still running as failed, in the order they started, and leaves their
  // threads to end on their own.
  void give_up_running() {
    std::vector<std::pair<std::uint64_t, RunningCase*>> order;
    for (auto& [id, running] : running_) order.emplace_back(id, &running);
    std::sort(order.begin(), order.end(), [](const auto& left, const auto& right) {
      return left.second->started < right.second->started;
    });
    for (const auto& [id, running] : order) {
      const CaptureBuffer* capture = running->handle ? running->handle->capture.get() : nullptr;
      handle_outcome(given_up_outcome(id, running->descriptor, running->started, capture));
    }
  }

  // The next outcome, with the long-running warnings due meanwhile; nothing once an interrupt's
  // deadline has passed without one.
  std::optional<CaseOutcome> wait_for_outcome() {
    while (true) {
      std::optional<Clock::time_point> until;
      if (!deadlines_.empty()) until = deadlines_.front().at;
      if (interrupted()) {
        until = std::min(until.value_or(Clock::time_point::max()), interrupt_->deadline());
      }
      std::optional<CaseOutcome> outcome =
          until ? channel_->receive_until(*until) : channel_->receive_unless_woken();
      warn_long_running();
      if (outcome) return outcome;
      if (interrupted() && Clock::now() >= interrupt_->deadline()) return std::nullopt;
    }
  }

  void warn_long_running() {
    const Clock::time_point now = Clock::now();
    while (!deadlines_.empty() && deadlines_.front().at <= now) {
      const auto running = running_.find(deadlines_.front().id);
      if (running != running_.end()) report_.case_still_running(running->second.descriptor);
      deadlines_.pop_front();
    }
  }

  // Log line, report, count; answers whether fail-fast ends the scheduling.
  bool handle_outcome(CaseOutcome outcome) {
    if (log_ != nullptr) {
      log_->write(result_log_line(outcome.descriptor, outcome.result, outcome.duration));
    }
    report_.case_result(outcome.descriptor, outcome.result, outcome.duration, outcome.captured);
    const bool stops_the_run = options_.fail_fast && is_failure(outcome.result);
    count_outcome(summary_, std::move(outcome));
    return stops_the_run;
  }

  const RunOptions& options_;
  ReportFormatter& report_;
  RunSummary& summary_;
  ResultLog* log_;
  Duration warning_;
  Interrupt* interrupt_;
  /// A case of a serial run was given up after an interrupt.
  bool given_up_ = false;
  std::shared_ptr<OutcomeChannel> channel_ = std::make_shared<OutcomeChannel>();
  std::map<std::uint64_t, RunningCase> running_;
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

std::optional<SettingError> read_thread_count(RunOptions& options, const EnvLookup& env) {
  if (options.test_threads) return std::nullopt;
  const std::optional<std::string> value = env(kThreadsVar);
  if (!value) return std::nullopt;
  const ParsedNumber parsed = parse_word(*value);
  if (!parsed.value || *parsed.value == 0) {
    return SettingError::report(std::string(kThreadsVar) + " is `" + *value +
                                "`, should be a positive integer.");
  }
  options.test_threads = static_cast<std::size_t>(*parsed.value);
  return std::nullopt;
}

std::size_t worker_count(const RunOptions& options) {
  if (options.test_threads) return *options.test_threads;
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : processors;
}

RunOutcome run_console(const RunOptions& options, std::span<const TestCase* const> cases,
                       const EngineSeams& seams, Interrupt* interrupt,
                       const std::function<void()>& before_run_end) {
  const std::size_t workers = worker_count(options);
  ReportSettings settings;
  settings.format = options.format;
  settings.use_color =
      color_enabled(options.color, options.no_capture, seams.stdout_is_tty, seams.env);
  settings.parallel = workers > 1;
  settings.name_width = padded_name_width(cases, options);
  settings.time_options = options.time_options;
  settings.show_output = options.show_output;
  settings.junit_top_level_class = seams.junit_top_level_class;
  const std::unique_ptr<ReportFormatter> report = run_report(options, settings, seams);

  std::optional<ResultLog> log;
  if (options.logfile) log.emplace(*options.logfile);
  touch_shard_status_file(options);
  const Clock::time_point start = Clock::now();

  RunPlan plan = plan_run(cases, options);
  RunSummary summary;
  summary.filtered_out = plan.filtered_out;
  summary.total = plan.queue.size() + plan.benchmarks.size();
  report->run_start(summary.total, plan.seed);

  std::deque<QueuedCase> queue(std::make_move_iterator(plan.queue.begin()),
                               std::make_move_iterator(plan.queue.end()));
  // The plan's husks would stay for the whole run: with many cases, megabytes of them.
  std::vector<QueuedCase>().swap(plan.queue);

  open_console_to_cases();
  Scheduler scheduler(options, *report, summary, log ? &*log : nullptr, seams.long_running_warning,
                      interrupt);
  const bool completed = workers == 1 ? scheduler.run_serial(std::move(queue))
                                      : scheduler.run_parallel(std::move(queue), workers);
  if (completed && options.run_benchmarks) scheduler.run_benchmarks(plan.benchmarks);

  summary.elapsed = std::chrono::duration_cast<Duration>(Clock::now() - start);
  const std::uint64_t reported =
      summary.passed + summary.failed + summary.ignored + summary.measured;
  [[maybe_unused]] const bool interrupted = interrupt != nullptr && interrupt->requested();
  assert((options.fail_fast || interrupted || reported == summary.total) &&
         "every selected case must be reported exactly once");
  if (interrupted) summary.interrupted_by = interrupt->signal();
  // The last record is the last word: cases still running are past being reported, and what
  // they would still write or print no longer belongs to this run.
  if (before_run_end) before_run_end();
  close_console_to_cases();
  const int status = report->run_end(summary) ? kSuccessStatus : kFailureStatus;
  RunOutcome outcome;
  if (scheduler.abandoned()) {
    outcome.end = ExitAbandoningThreads{status};
  } else {
    outcome.end = ExitNormally{status};
  }
  outcome.unreported = summary.total - reported;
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
    ++(test_case.is_benchmark() ? counts.benchmarks : counts.tests);
    if (test_case.descriptor.ignore) ++counts.ignored;
  }
  report->list_end(counts);
}

}  // namespace runner
