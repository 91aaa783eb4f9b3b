#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "runner/core/records.hpp"
#include "runner/records/case_record.hpp"

namespace runner {

/// Makes the record of each case a run reports, on the runner's thread, and hands it on at once:
/// the run keeps none of them.
class RunRecorder {
 public:
  using WallClock = std::function<std::chrono::system_clock::time_point()>;
  using RecordSink = std::function<void(const CaseRecord&)>;

  explicit RunRecorder(
      RecordSink sink, WallClock clock = [] { return std::chrono::system_clock::now(); })
      : sink_(std::move(sink)), clock_(std::move(clock)) {}

  /// Called when `outcome` is reported; `given_up` when an interrupt cut the case short.
  void note(const CaseOutcome& outcome, bool given_up);

 private:
  RecordSink sink_;
  WallClock clock_;
};

}  // namespace runner
