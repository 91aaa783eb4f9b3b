#pragma once

#include <optional>
#include <string>
#include <variant>

#include "runner/containment/interrupt.hpp"
#include "runner/containment/signal_watch.hpp"
#include "runner/containment/watchdog.hpp"
#include "runner/core/environment.hpp"
#include "runner/core/process_end.hpp"
#include "runner/core/records.hpp"
#include "runner/core/setting_error.hpp"

namespace runner {

/// What a test process does around its own run so that nothing the run starts outlives it:
/// for the run it makes the process the reaper of its descendants' orphans, opens the run
/// ledger with the grace of the environment, starts a watchdog that ends the tools and removes
/// the homes should the process be killed outright (watchdog.hpp), and takes the interrupt signals
/// (signal_watch.hpp; cases still running get two graces after an interrupt: one for their tools to
/// end on the signal, one to end themselves). At its end, however the run ends, it ends every
/// process group and runs every cleanup the ledger still holds, then ends every child left.
class RunContainment {
 public:
  /// Makes the process a subreaper, opens the ledger with `grace`, and starts taking the
  /// interrupt signals; throws `IoError` when they cannot be taken.
  explicit RunContainment(Duration grace);
  /// Ends what is left unless `finish` did; the process goes on either way.
  ~RunContainment();
  RunContainment(const RunContainment&) = delete;
  RunContainment& operator=(const RunContainment&) = delete;

  /// The interrupt that the run is to heed.
  Interrupt& interrupt() { return interrupt_; }

  /// Admits nothing more to the ledger (no tool, home or golden write starts) and waits for
  /// what is under way, for one grace at most (less after an interrupt): called when the run stops
  /// reporting, so that cases it gave up on change nothing after its last record.
  void stop_admitting();

  /// Ends what the run left: no further group or cleanup is admitted, those registered are
  /// ended or run, and the children left are ended; then stops taking signals. Answers how the
  /// process ends: by the signal that interrupted the run, if one did, else as `run_end` says.
  /// Called once the run is over.
  ProcessEnd finish(const ProcessEnd& run_end);

 private:
  void end_what_is_left();
  /// How long the ledger's close waits for the leases in flight: one grace, and not past the
  /// interrupt's deadline once there was one.
  Duration close_patience() const;

  Interrupt interrupt_;
  // Started first, so that it hears of every tool group, home and temporary file of the run.
  Watchdog watchdog_;
  std::optional<SignalWatch> watch_;
  bool finished_ = false;
};

}  // namespace runner
