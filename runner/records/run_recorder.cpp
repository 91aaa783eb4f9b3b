/*
 * Turns each reported outcome into a record stamped with the clock's time at the call, and passes
 * it straight to the sink.
 */
#include "runner/records/run_recorder.hpp"

namespace runner {

void RunRecorder::note(const CaseOutcome& outcome, bool given_up) {
  const auto ended_at =
      std::chrono::duration_cast<std::chrono::nanoseconds>(clock_().time_since_epoch());
  sink_(CaseRecord{outcome.descriptor.name,
                   RecordFields{recorded_outcome(outcome.result, given_up), outcome.ran,
                                static_cast<std::int64_t>(ended_at.count())}});
}

}  // namespace runner
