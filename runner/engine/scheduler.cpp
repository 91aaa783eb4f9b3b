/*
 * Runs queued cases one at a time or on several workers, and benchmarks in turn, passing each
 * outcome through handle_outcome to the log, report, recorder and summary. Cases started by
 * start_case answer over a shared channel, which an interrupt can also wake. The run methods
 * return false when fail-fast or an interrupt ends the scheduling. After an interrupt no new case
 * is started from the queues, and cases still running get until its deadline before they are
 * reported as failed.
 */
#include "runner/engine/scheduler.hpp"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <utility>

#include "runner/core/case_result.hpp"
#include "runner/core/number_text.hpp"
#include "runner/core/signal_name.hpp"

namespace runner {

Scheduler::Scheduler(const RunOptions& options, ReportFormatter& report, RunSummary& summary,
                     ResultLog* log, Duration warning, Interrupt* interrupt, RunRecorder* recorder)
    : options_(options),
      report_(report),
      summary_(summary),
      log_(log),
      warning_(warning),
      interrupt_(interrupt),
      recorder_(recorder) {
  // An interrupt wakes the runner's thread wherever it waits for an outcome.
  if (interrupt_ != nullptr) interrupt_->set_waker([channel = channel_] { channel->wake(); });
}

Scheduler::~Scheduler() {
  if (interrupt_ != nullptr) interrupt_->set_waker({});
  // Cases are still here after a fail-fast stop or a passed interrupt deadline; they are abandoned
  // rather than waited for.
  for (auto& [id, running] : running_) abandon_case(std::move(running.handle));
}

bool Scheduler::run_serial(std::deque<QueuedCase> queue) {
  const auto give_up = [this] { return interrupted() && Clock::now() >= interrupt_->deadline(); };
  for (QueuedCase& next : queue) {
    if (interrupted()) return false;
    report_.case_started(next.test_case.descriptor);
    // Copied because start_case takes the test case away, while a given-up outcome still needs its
    // descriptor.
    const CaseDescriptor descriptor = next.test_case.descriptor;
    const Clock::time_point started = Clock::now();
    std::optional<CaseHandle> handle =
        start_case(next.id, std::move(next.test_case), options_, channel_);
    // Shared before finish_case consumes the handle, so that the output printed so far can be read
    // after giving up.
    const std::shared_ptr<CaptureBuffer> capture = handle ? handle->capture : nullptr;
    std::optional<CaseOutcome> outcome = finish_case(std::move(handle), *channel_, give_up);
    if (!outcome) {
      given_up_ = true;
      handle_outcome(given_up_outcome(next.id, descriptor, started, capture.get()),
                     ran_until_interrupt(started));
      return false;
    }
    if (handle_outcome(std::move(*outcome))) return false;
  }
  // False also when the interrupt came during the last case, even though the whole queue has run.
  return !interrupted();
}

bool Scheduler::run_parallel(std::deque<QueuedCase> queue, std::size_t workers) {
  while (!queue.empty() || !running_.empty()) {
    // Tops the running cases up to the limit: with 4 workers and 10 cases, 4 start at once and
    // then one more after each outcome.
    while (running_.size() < workers && !queue.empty() && !interrupted()) {
      start_tracked(std::move(queue.front()));
      queue.pop_front();
    }
    // Nothing runs and nothing may start, as after an interrupt; waiting now would be for an
    // outcome that cannot come.
    if (running_.empty()) break;
    std::optional<CaseOutcome> outcome = wait_for_outcome();
    if (!outcome) {
      give_up_running();
      return false;
    }
    auto found = running_.find(outcome->id);
    assert(found != running_.end() && "an outcome arrived for a case that is not running");
    // Moved out before the erase destroys the entry, since the handle is still needed for the
    // join.
    RunningCase running = std::move(found->second);
    running_.erase(found);
    join_case(std::move(running.handle), *outcome);
    if (handle_outcome(std::move(*outcome))) return false;
  }
  return !interrupted();
}

bool Scheduler::run_benchmarks(const std::vector<QueuedCase>& benchmarks) {
  for (const QueuedCase& next : benchmarks) {
    report_.case_started(next.test_case.descriptor);
    const Clock::time_point started = Clock::now();
    // The call returns the outcome directly, without the channel, so the time it ran is measured
    // around it.
    CaseOutcome outcome = run_benchmark(next.id, next.test_case, options_);
    outcome.ran = std::chrono::duration_cast<Duration>(Clock::now() - started);
    if (handle_outcome(std::move(outcome))) return false;
  }
  return true;
}

void Scheduler::start_tracked(QueuedCase next) {
  const Clock::time_point now = Clock::now();
  report_.case_started(next.test_case.descriptor);
  // Each deadline is its start plus the same warning time, so appending keeps the earliest at the
  // front.
  deadlines_.push_back(Deadline{next.id, now + warning_});
  RunningCase running{std::nullopt, next.test_case.descriptor, now};
  running.handle = start_case(next.id, std::move(next.test_case), options_, channel_);
  // The case may finish before it is entered here; its outcome then waits in the channel until
  // this thread receives it, and run_parallel still finds the entry.
  running_.emplace(next.id, std::move(running));
}

// The failed outcome of a case still running once the interrupt's patience is over, with what
// it printed until then.
CaseOutcome Scheduler::given_up_outcome(std::uint64_t id, const CaseDescriptor& descriptor,
                                        Clock::time_point started,
                                        const CaptureBuffer* capture) const {
  return CaseOutcome{id, descriptor, result::FailedWithMessage{interrupted_message(started)},
                     std::nullopt, capture != nullptr ? capture->contents() : std::string()};
}

Duration Scheduler::ran_until_interrupt(Clock::time_point started) const {
  // A case can start just after the interrupt was requested but before it was noticed; the
  // difference is then negative and counts as zero.
  return std::chrono::duration_cast<Duration>(
      std::max(interrupt_->requested_at() - started, Clock::duration::zero()));
}

std::string Scheduler::interrupted_message(Clock::time_point started) const {
  const Duration ran = ran_until_interrupt(started);
  return "the case was still running when the run was interrupted by " +
         signal_name(interrupt_->signal()) + ", after " + seconds_text(ran, 2) + "s";
}

// Reports every case still running as failed, in the order they started, and leaves their
// threads to end on their own.
void Scheduler::give_up_running() {
  // The entries stay in running_, which keeps these pointers valid and leaves the handles for the
  // destructor to abandon.
  std::vector<std::pair<std::uint64_t, RunningCase*>> order;
  for (auto& [id, running] : running_) order.emplace_back(id, &running);
  std::sort(order.begin(), order.end(), [](const auto& left, const auto& right) {
    return left.second->started < right.second->started;
  });
  for (const auto& [id, running] : order) {
    const CaptureBuffer* capture = running->handle ? running->handle->capture.get() : nullptr;
    // The fail-fast answer is ignored, because every remaining case must be reported.
    handle_outcome(given_up_outcome(id, running->descriptor, running->started, capture),
                   ran_until_interrupt(running->started));
  }
}

// The next outcome, with the long-running warnings due meanwhile; nothing once an interrupt's
// deadline has passed without one.
std::optional<CaseOutcome> Scheduler::wait_for_outcome() {
  while (true) {
    std::optional<Clock::time_point> until;
    if (!deadlines_.empty()) until = deadlines_.front().at;
    if (interrupted()) {
      // Whichever comes first ends the wait: with a warning due in 60 s and the interrupt's
      // deadline in 5 s, it lasts at most 5 s.
      until = std::min(until.value_or(Clock::time_point::max()), interrupt_->deadline());
    }
    // No outcome can also mean a due warning or a wake-up, so the loop works out its limit afresh.
    std::optional<CaseOutcome> outcome =
        until ? channel_->receive_until(*until) : channel_->receive_unless_woken();
    warn_long_running();
    // An outcome that did arrive is returned even if the interrupt's deadline has passed.
    if (outcome) return outcome;
    if (interrupted() && Clock::now() >= interrupt_->deadline()) return std::nullopt;
  }
}

void Scheduler::warn_long_running() {
  const Clock::time_point now = Clock::now();
  while (!deadlines_.empty() && deadlines_.front().at <= now) {
    const auto running = running_.find(deadlines_.front().id);
    // Deadlines are not removed when a case ends, so one without a running case is simply dropped.
    // Popping each one limits a case to a single warning.
    if (running != running_.end()) report_.case_still_running(running->second.descriptor);
    deadlines_.pop_front();
  }
}

// Log line, report, record, count; answers whether fail-fast ends the scheduling.
bool Scheduler::handle_outcome(CaseOutcome outcome, std::optional<Duration> given_up_after) {
  if (log_ != nullptr) {
    log_->write(result_log_line(outcome.descriptor, outcome.result, outcome.duration));
  }
  report_.case_result(outcome.descriptor, outcome.result, outcome.duration, outcome.captured);
  // Only the recorded time changes, to the time until the interrupt; the log and report have
  // already used the outcome's own duration.
  if (given_up_after) outcome.ran = *given_up_after;
  if (recorder_ != nullptr) recorder_->note(outcome, given_up_after.has_value());
  // Worked out before the outcome is moved into the summary.
  const bool stops_the_run = options_.fail_fast && is_failure(outcome.result);
  count_outcome(summary_, std::move(outcome));
  return stops_the_run;
}

}  // namespace runner
