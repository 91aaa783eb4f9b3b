#include "runner/containment/immediate_end.hpp"

#include <signal.h>

#include "runner/containment/containment_ledger.hpp"
#include "runner/containment/orphans.hpp"
#include "runner/core/crash_watch.hpp"
#include "runner/core/emergency_cleanup.hpp"

namespace runner {

void end_everything_now(ContainmentLedger& ledger) {
  unlink_noted_temporary_files();
  ledger.kill_groups();
  ledger.end_everything(SIGKILL);
  // The watchdog is about to be killed with the other children, while case threads still
  // forget the groups just ended: a message it can no longer take is no sign that it cannot
  // keep up.
  set_crash_watch(-1);
  end_children(SIGKILL, ledger.grace());
  ledger.run_sweeps();
}

}  // namespace runner
