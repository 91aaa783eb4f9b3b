#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runner/core/case_descriptor.hpp"
#include "runner/core/records.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/case_thread.hpp"
#include "runner/execution/outcome_channel.hpp"
#include "runner/execution/stop_payload.hpp"

namespace runner {

/// A case running on a thread of its own, as `start_case` hands it to the engine: moved from
/// place to place, never copied, and given up to `join_case`, `finish_case` or `abandon_case`.
struct CaseHandle {
  NamedThread thread;
  /// Set when the thread stopped with a failure after it had sent its outcome.
  std::shared_ptr<std::atomic<bool>> stopped_after_send;
  /// What the case printed so far; null when nothing captures it.
  std::shared_ptr<CaptureBuffer> capture;
};

/// Starts one selected case. Ignored cases (or all cases when `run_tests` is off) send their
/// ignored outcome at once. Others run on a thread named after the case, or on the calling
/// thread when the thread limit is reached (then nothing is returned). Every case sends
/// exactly one outcome on `channel`. Case threads are created through `create_thread`.
std::optional<CaseHandle> start_case(std::uint64_t id, TestCase test_case,
                                     const RunOptions& options,
                                     const std::shared_ptr<OutcomeChannel>& channel,
                                     ThreadCreateFn create_thread = pthread_create);

/// Waits for the case's thread; a stop after an ok outcome was sent makes it a failure.
void join_case(std::optional<CaseHandle> handle, CaseOutcome& outcome);

/// For a caller with one case at a time: waits for the case's thread to end, then takes its
/// outcome from `channel`, judged as `join_case` judges it. While it waits it asks `give_up`
/// now and then; on true the case is abandoned and nothing is returned.
std::optional<CaseOutcome> finish_case(std::optional<CaseHandle> handle, OutcomeChannel& channel,
                                       const std::function<bool()>& give_up);

/// Lets an abandoned case thread finish on its own; its outcome is never read.
void abandon_case(std::optional<CaseHandle> handle);

/// Measures a benchmark entry on the calling thread, capturing its output like a case's.
CaseOutcome run_benchmark(std::uint64_t id, const TestCase& test_case, const RunOptions& options);

/// Judges how a case's entry ended (`stop` absent: it returned success) against the expected
/// failure of `descriptor`, then applies the time limit to an ok result.
CaseResult classify_outcome(const CaseDescriptor& descriptor,
                            const std::optional<StopPayload>& stop,
                            std::optional<Duration> duration,
                            const std::optional<TimeOptions>& time_options);

}  // namespace runner
