#pragma once

#include <sys/types.h>

#include "runner/core/file_descriptor.hpp"

namespace runner {

/// A small process that outlives the runner just long enough to end the tools' process groups
/// when the runner dies by a signal it cannot take (SIGKILL, or a kill of its process group):
/// every group noted as running (emergency_cleanup.hpp) is told to it through a socket, and when
/// the socket closes without the runner having stood it down, it sends each group SIGKILL. It
/// leads a process group of its own, so that a kill of the runner's group does not take it
/// along, and holds no descriptor of the runner's but its end of the socket.
class GroupWatchdog {
 public:
  /// Starts the watchdog; when it cannot be started nothing is watched, and the run goes on.
  GroupWatchdog();
  /// Stands the watchdog down unless `stand_down` did.
  ~GroupWatchdog();
  GroupWatchdog(const GroupWatchdog&) = delete;
  GroupWatchdog& operator=(const GroupWatchdog&) = delete;

  /// Tells the watchdog that the runner ends in order, and waits for it to go: from then on,
  /// the groups left are the runner's own business.
  void stand_down() noexcept;

  /// The watchdog's process id; -1 when none runs.
  pid_t pid() const noexcept { return pid_; }

 private:
  pid_t pid_ = -1;
  FileDescriptor socket_;
};

}  // namespace runner
