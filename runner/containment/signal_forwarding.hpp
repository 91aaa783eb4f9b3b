#pragma once

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <vector>

namespace runner {

/// While it lives, each signal of `taken` is handled in every thread of this process by sending
/// it on to one thread, `watcher`, which keeps them blocked and takes them when it will (from a
/// signalfd). So no other thread needs them blocked, and nothing a thread starts (`fork`,
/// `posix_spawn`, `system`, `popen`, a library that forks) inherits them blocked: a program it
/// runs starts with the default signal mask and the default actions. A process forked from this
/// one that has not run a program yet takes such a signal at its default action. One at a time.
class SignalForwarding {
 public:
  SignalForwarding(const sigset_t& taken, pid_t watcher);
  /// Gives each signal its action from before back.
  ~SignalForwarding();
  SignalForwarding(const SignalForwarding&) = delete;
  SignalForwarding& operator=(const SignalForwarding&) = delete;

  /// Gives each signal its action from before back now, for a watcher that can take no more; the
  /// first call of any thread does it. Async-signal-safe.
  void restore() noexcept;

 private:
  struct Previous {
    int signal;
    struct sigaction action;
  };

  std::vector<Previous> previous_;
  std::atomic<bool> restored_{false};
};

}  // namespace runner
