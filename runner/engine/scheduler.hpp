#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/containment/interrupt.hpp"
#include "runner/core/case_descriptor.hpp"
#include "runner/core/records.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/case_execution.hpp"
#include "runner/execution/outcome_channel.hpp"
#include "runner/records/run_recorder.hpp"
#include "runner/reporting/report_formatter.hpp"
#include "runner/reporting/result_log.hpp"
#include "runner/selection/selection.hpp"

namespace runner {

// The scheduling state of one run, kept on the runner's thread. Cases still running when it
// goes away (fail-fast, I/O error, an interrupt they outlasted) are abandoned, never awaited.
class Scheduler {
 public:
  /// `recorder`, when there is one, is told every case reported.
  Scheduler(const RunOptions& options, ReportFormatter& report, RunSummary& summary, ResultLog* log,
            Duration warning, Interrupt* interrupt, RunRecorder* recorder = nullptr);
  ~Scheduler();

  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  /// Whether cases were left running or given up: the process must not wait for their threads.
  bool abandoned() const { return given_up_ || !running_.empty(); }

  /// Runs the queue one case at a time; false when fail-fast or an interrupt stopped it. After
  /// an interrupt no case starts, and the one running is awaited until the interrupt's deadline.
  bool run_serial(std::deque<QueuedCase> queue);

  /// Keeps up to `workers` cases running; false when fail-fast or an interrupt stopped it. After
  /// an interrupt no case starts, and those running are awaited until the interrupt's deadline.
  bool run_parallel(std::deque<QueuedCase> queue, std::size_t workers);

  /// Measures the benchmarks one at a time on this thread; false when fail-fast stopped it.
  bool run_benchmarks(const std::vector<QueuedCase>& benchmarks);

 private:
  using Clock = OutcomeChannel::Clock;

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
  void start_tracked(QueuedCase next);
  CaseOutcome given_up_outcome(std::uint64_t id, const CaseDescriptor& descriptor,
                               Clock::time_point started, const CaptureBuffer* capture) const;
  std::string interrupted_message(Clock::time_point started) const;
  void give_up_running();
  std::optional<CaseOutcome> wait_for_outcome();
  void warn_long_running();
  bool handle_outcome(CaseOutcome outcome, std::optional<Duration> given_up_after = {});
  Duration ran_until_interrupt(Clock::time_point started) const;

  const RunOptions& options_;
  ReportFormatter& report_;
  RunSummary& summary_;
  ResultLog* log_;
  Duration warning_;
  Interrupt* interrupt_;
  RunRecorder* recorder_;
  /// A case of a serial run was given up after an interrupt.
  bool given_up_ = false;
  std::shared_ptr<OutcomeChannel> channel_ = std::make_shared<OutcomeChannel>();
  std::map<std::uint64_t, RunningCase> running_;
  std::deque<Deadline> deadlines_;
};

}  // namespace runner
