#include "runner/engine/early_exit_guard.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "runner/core/exit_status.hpp"
#include "runner/core/emergency_cleanup.hpp"
#include "runner/execution/orphans.hpp"
#include "runner/execution/run_registry.hpp"

namespace runner {
namespace {

// Set while a guard lives. exit handlers cannot be removed once registered, so the handler is
// registered once and asks this.
std::atomic<bool> armed{false};

void write_line(std::string_view line) {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t written = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

void on_exit() {
  if (!armed.exchange(false)) return;
  write_line("error: a case ended the process early: exit was called before the run finished\n");
  unlink_noted_temporary_files();
  RunRegistry& registry = run_registry();
  registry.kill_groups();
  registry.end_everything(SIGKILL);
  end_children(SIGKILL, registry.grace());
  // Past the static destructors and the other exit handlers, which must not run under the case
  // threads still running.
  ::_exit(kFailureStatus);
}

}  // namespace

EarlyExitGuard::EarlyExitGuard() {
  static const bool registered = std::atexit(on_exit) == 0;
  armed.store(registered);
}

EarlyExitGuard::~EarlyExitGuard() { armed.store(false); }

}  // namespace runner
