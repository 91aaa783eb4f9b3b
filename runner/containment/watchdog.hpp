#pragma once

#include <sys/types.h>

#include "runner/core/file_descriptor.hpp"

namespace runner {

/// A small process that outlives the runner just long enough to clean up after it when the
/// runner dies without a word (SIGKILL, a kill of its process group, a fault): it hears of every
/// tool group and of every directory to remove through a socket (crash_watch.hpp), and when the
/// socket closes without the runner having stood it down, it kills the groups, with whatever
/// left them, and removes the directories (watchdog_process.hpp). It is this program started
/// anew in a mode of its own, not a copy of the runner: a fresh process that may use anything,
/// and a start that costs the run no copy of its memory. It leads a process group of its own
/// from birth, so that a kill of the runner's group does not take it along, has every signal
/// blocked, and holds no descriptor of the runner's but its end of the socket.
class Watchdog {
 public:
  /// Starts the watchdog; when it cannot be started nothing is watched, and the run goes on.
  Watchdog();
  /// Stands the watchdog down unless `stand_down` did.
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  /// Tells the watchdog that the runner ends in order, and waits for it to go: from then on,
  /// what is left is the runner's own business.
  void stand_down() noexcept;

  /// The watchdog's process id; -1 when none runs.
  pid_t pid() const noexcept { return pid_; }

 private:
  pid_t pid_ = -1;
  FileDescriptor socket_;
};

}  // namespace runner
