#pragma once

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <vector>

namespace runner {

/// While it lives, each signal of `taken` is handled, in every thread that does not block it, by
/// sending it on to one thread, `watcher`, which keeps them blocked and takes them when it will
/// (from a signalfd). The runner's own threads keep them blocked, as the watch has them; a case's
/// thread takes them (`take_forwarded_signals`), so that nothing it starts (`fork`,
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

/// Unblocks the signals a forwarding in place hands on, in the calling thread: for a thread that
/// runs a case, whose children must not inherit them blocked. Does nothing when none is in place,
/// nor in a build with ThreadSanitizer, whose deferred delivery can lose them.
void take_forwarded_signals() noexcept;

}  // namespace runner
