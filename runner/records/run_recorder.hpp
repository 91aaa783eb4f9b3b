#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "runner/core/records.hpp"
#include "runner/records/case_record.hpp"

namespace runner {

/// Collects the record of each case a run reports, on the runner's thread.
class RunRecorder {
 public:
  using WallClock = std::function<std::chrono::system_clock::time_point()>;

  explicit RunRecorder(WallClock clock = [] { return std::chrono::system_clock::now(); })
      : clock_(std::move(clock)) {}

  /// Called when `outcome` is reported; `given_up` when an interrupt cut the case short.
  void note(const CaseOutcome& outcome, bool given_up);

  /// The records noted, in the order the cases were reported.
  const std::vector<CaseRecord>& records() const { return records_; }

 private:
  WallClock clock_;
  std::vector<CaseRecord> records_;
};

}  // namespace runner
