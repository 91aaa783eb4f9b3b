#include "runner/execution/case_execution.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <thread>

#include "runner/containment/case_tag.hpp"
#include "runner/containment/containment_ledger.hpp"
#include "runner/core/quoting.hpp"
#include "runner/execution/bencher.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/case_thread.hpp"
#include "runner/execution/failure.hpp"
#include "runner/execution/failure_report.hpp"
#include "runner/execution/run_context.hpp"
#include "runner/execution/terminate_guard.hpp"

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;

SourceLocation location_of(const CaseDescriptor& descriptor) {
  return {descriptor.source_path.c_str(), static_cast<std::uint32_t>(descriptor.start_line),
          static_cast<std::uint32_t>(descriptor.start_col)};
}

std::optional<std::string> call_entry(const TestCase& test_case) {
  if (const auto* entry = std::get_if<TestEntry>(&test_case.entry)) return (*entry)();
  Bencher once(Bencher::Mode::Once);
  std::get<BenchEntry>(test_case.entry)(once);
  return std::nullopt;
}

// What a case thread needs, shared rather than copied: the thread start holds its body twice
// over, and a case needs only one of the run's settings.
struct CaseRun {
  std::uint64_t id;
  TestCase test_case;
  std::optional<TimeOptions> time_options;
  std::shared_ptr<OutcomeChannel> channel;
  std::shared_ptr<std::atomic<bool>> stopped_after_send;
  /// Null when nothing captures the case's output.
  std::shared_ptr<CaptureBuffer> capture;
  /// The context of the run, as the thread that starts the case has it.
  std::shared_ptr<const void> context;
};

// The body of a case thread: capture, time and call the entry, classify, send.
void run_case(const CaseRun& run, bool& sent) {
  const CaseDescriptor& descriptor = run.test_case.descriptor;
  const std::shared_ptr<CaptureBuffer>& capture = run.capture;
  std::optional<std::string> returned_text;
  std::optional<StopPayload> stop;
  std::optional<Duration> duration;
  Duration ran{};
  {
    const CaptureScope capturing(capture);
    const RunContextScope run_context(run.context);
    const CaseTag scope;
    const SourceLocation where = location_of(descriptor);
    const GuardLocationScope guard_location(where);
    const auto start = Clock::now();
    stop = catch_stop([&] { returned_text = call_entry(run.test_case); }, where);
    ran = std::chrono::duration_cast<Duration>(Clock::now() - start);
    if (run.time_options) duration = ran;
    // What the case started lives until the case ends, and no longer.
    containment_ledger().end_case_groups(scope.id());
  }
  // A failure text handed back counts as a stop that wrote no report.
  if (!stop && returned_text) stop = StopPayload{*returned_text, "text"};
  CaseResult result = classify_outcome(descriptor, stop, duration, run.time_options);
  run.channel->send(CaseOutcome{run.id, descriptor, std::move(result), duration,
                                capture ? capture->contents() : std::string(), ran});
  sent = true;
}

CaseResult expected_failure_result(const CaseDescriptor& descriptor,
                                   const std::optional<StopPayload>& stop) {
  const ExpectedFailure& expected = descriptor.expected_failure;
  if (!expected.expected()) {
    if (stop) return result::Failed{};
    return result::Ok{};
  }
  if (!stop) {
    std::string message = "test did not panic as expected";
    if (!descriptor.source_path.empty()) {
      message += " at " + descriptor.source_path + ":" + std::to_string(descriptor.start_line) +
                 ":" + std::to_string(descriptor.start_col);
    }
    return result::FailedWithMessage{std::move(message)};
  }
  if (expected.mode == ExpectedFailure::Mode::Any) return result::Ok{};
  if (!stop->text) {
    return result::FailedWithMessage{
        "expected panic with string value,\n found non-string value: `" + stop->type_name +
        "`\n     expected substring: " + debug_quoted(expected.text)};
  }
  if (stop->text->find(expected.text) != std::string::npos) return result::Ok{};
  return result::FailedWithMessage{
      "panic did not contain expected string\n      panic message: " + debug_quoted(*stop->text) +
      "\n expected substring: " + debug_quoted(expected.text)};
}

// The report itself may fail for want of memory; the case fails all the same.
void report_trouble(const CaseRun& run) noexcept {
  try {
    write_failure_report(current_exception_message(), location_of(run.test_case.descriptor));
  } catch (...) {
  }
}

// The outcome must reach the engine, which waits for it; memory that ran out may come back as
// the case's own things are freed, so a failed send is tried again a few times.
void send_failed(const CaseRun& run) noexcept {
  constexpr int kAttempts = 50;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    try {
      run.channel->send(
          CaseOutcome{run.id, run.test_case.descriptor, result::Failed{}, std::nullopt, {}});
      return;
    } catch (...) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

void judge_after_join(const CaseHandle& handle, CaseOutcome& outcome) {
  if (handle.stopped_after_send->load() && std::holds_alternative<result::Ok>(outcome.result)) {
    outcome.result = result::FailedWithMessage{"panicked after reporting success"};
  }
}

}  // namespace

std::optional<CaseHandle> start_case(std::uint64_t id, TestCase test_case,
                                     const RunOptions& options,
                                     const std::shared_ptr<OutcomeChannel>& channel,
                                     ThreadCreateFn create_thread) {
  if (test_case.descriptor.ignore || !options.run_tests) {
    channel->send(
        CaseOutcome{id, std::move(test_case.descriptor), result::Ignored{}, std::nullopt, {}});
    return std::nullopt;
  }
  auto run = std::make_shared<const CaseRun>(CaseRun{
      id, std::move(test_case), options.time_options, channel,
      std::make_shared<std::atomic<bool>>(false),
      options.no_capture ? nullptr : std::make_shared<CaptureBuffer>(), shared_run_context()});
  const std::function<void()> body = [run] {
    bool sent = false;
    try {
      run_case(*run, sent);
    } catch (...) {
      // The case's own stops are caught inside; this is trouble around it (such as memory
      // running out), which must still leave the engine with exactly one outcome.
      report_trouble(*run);
      if (sent) {
        run->stopped_after_send->store(true);
      } else {
        send_failed(*run);
      }
    }
  };
  std::optional<NamedThread> thread = start_named_thread(run->test_case.descriptor.name, body,
                                                         options.case_stack_size, create_thread);
  if (!thread) {
    body();
    return std::nullopt;
  }
  return CaseHandle{std::move(*thread), run->stopped_after_send, run->capture};
}

void join_case(std::optional<CaseHandle> handle, CaseOutcome& outcome) {
  if (!handle) return;
  handle->thread.join();
  judge_after_join(*handle, outcome);
}

std::optional<CaseOutcome> finish_case(std::optional<CaseHandle> handle, OutcomeChannel& channel,
                                       const std::function<bool()>& give_up) {
  // Joining first puts the caller to sleep once per case, until the thread has ended and its
  // outcome is queued, where waiting for the outcome and then the thread would wake it twice.
  // The join wakes now and then on its own so that the caller can give up a case that hangs.
  constexpr std::chrono::milliseconds kAskEvery{50};
  while (handle && !handle->thread.join_until(Clock::now() + kAskEvery)) {
    if (give_up()) {
      abandon_case(std::move(handle));
      return std::nullopt;
    }
  }
  CaseOutcome outcome = channel.receive();
  if (handle) judge_after_join(*handle, outcome);
  return outcome;
}

void abandon_case(std::optional<CaseHandle> handle) {
  if (handle) handle->thread.detach();
}

CaseOutcome run_benchmark(std::uint64_t id, const TestCase& test_case, const RunOptions& options) {
  auto capture = options.no_capture ? nullptr : std::make_shared<CaptureBuffer>();
  Bencher bencher(Bencher::Mode::Measure);
  std::optional<StopPayload> stop;
  {
    const CaptureScope capturing(capture);
    stop = catch_stop([&] { std::get<BenchEntry>(test_case.entry)(bencher); },
                      location_of(test_case.descriptor));
  }
  CaseResult result = stop ? CaseResult(result::Failed{}) : CaseResult(bencher.summary());
  return CaseOutcome{id, test_case.descriptor, std::move(result), std::nullopt,
                     capture ? capture->contents() : std::string()};
}

CaseResult classify_outcome(const CaseDescriptor& descriptor,
                            const std::optional<StopPayload>& stop,
                            std::optional<Duration> duration,
                            const std::optional<TimeOptions>& time_options) {
  CaseResult result = expected_failure_result(descriptor, stop);
  if (std::holds_alternative<result::Ok>(result) && time_options && time_options->error_on_excess &&
      duration && *duration >= time_options->threshold_for(descriptor.kind).critical) {
    return result::TimedOut{};
  }
  return result;
}

}  // namespace runner
