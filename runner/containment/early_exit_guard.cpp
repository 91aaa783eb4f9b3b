#include "runner/containment/early_exit_guard.hpp"

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "runner/containment/containment_ledger.hpp"
#include "runner/containment/immediate_end.hpp"
#include "runner/core/exit_status.hpp"
#include "runner/core/process_end.hpp"
#include "runner/core/standard_error.hpp"

namespace runner {
namespace {

// Set while a guard lives. exit handlers cannot be removed once registered, so the handler is
// registered once and asks this.
std::atomic<bool> armed{false};

void on_exit() {
  if (!armed.exchange(false)) return;
  tell_standard_error(
      "error: a case ended the process early: exit was called before the run finished\n");
  end_everything_now(containment_ledger());
  // Past the static destructors and the other exit handlers, which must not run under the case
  // threads still running; unflushed, as a case thread may hold a stream's lock for good.
  end_process(ExitAbandoningThreads{kFailureStatus});
}

}  // namespace

EarlyExitGuard::EarlyExitGuard() {
  static const bool registered = std::atexit(on_exit) == 0;
  armed.store(registered);
}

EarlyExitGuard::~EarlyExitGuard() { armed.store(false); }

}  // namespace runner
