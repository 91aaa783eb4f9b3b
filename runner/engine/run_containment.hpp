#pragma once

#include "runner/cli/environment.hpp"
#include "runner/core/records.hpp"

namespace runner {

/// The grace between a process group's first signal and SIGKILL: the grace variable's whole
/// milliseconds when it holds a number (a test knob), else the default.
Duration grace_period(const EnvLookup& env);

/// What a test process does around its own run so that nothing the run starts outlives it:
/// for the run it makes the process the reaper of its descendants' orphans and opens the run
/// registry with the grace of the environment; at its end, however the run ends, it ends every
/// process group and runs every cleanup the registry still holds, then ends every child left.
class RunContainment {
 public:
  explicit RunContainment(const EnvLookup& env);
  /// Ends what is left, unless `finish` did.
  ~RunContainment();
  RunContainment(const RunContainment&) = delete;
  RunContainment& operator=(const RunContainment&) = delete;

  /// Ends what the run left: no further group or cleanup is admitted, and those registered are
  /// ended or run; then the children left are ended. Called once the run is over.
  void finish();

 private:
  bool finished_ = false;
};

}  // namespace runner
