#pragma once

#include <signal.h>

#include <string>
#include <thread>

#include "runner/core/file_descriptor.hpp"
#include "runner/engine/interrupt.hpp"
#include "runner/execution/run_registry.hpp"

namespace runner {

/// "SIGINT", "SIGTERM" or "SIGHUP"; "signal <n>" for any other.
std::string signal_name(int signal);

/// Ends the process by `signal` with its default action, so that its parent sees it die of that
/// signal (a shell shows 128 + the signal's number); exits with that status should the signal
/// not end it.
[[noreturn]] void end_by_signal(int signal);

/// Takes SIGINT, SIGTERM and SIGHUP on a thread of its own while it lives, all but those that
/// were ignored when it started (a process started with one ignored keeps it so). They are
/// blocked in the calling thread and so in every thread it starts later; tools get them back.
/// The first signal is requested of `interrupt` and passed on to every process group of
/// `registry`, which start no further group; after the registry's grace the groups get SIGKILL.
/// A second signal ends the process at once: every group gets SIGKILL, the cleanups left run,
/// and the process ends by that signal.
class SignalWatch {
 public:
  /// Blocks the signals in the calling thread and starts the thread that takes them.
  SignalWatch(Interrupt& interrupt, RunRegistry& registry);
  /// Stops the thread, then unblocks the signals in the calling thread again.
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  void watch();
  int take_signal() const;
  void pass_on(int signal) noexcept;
  void kill_groups() noexcept;
  [[noreturn]] void end_at_once(int signal);

  Interrupt& interrupt_;
  RunRegistry& registry_;
  sigset_t taken_;
  sigset_t previous_mask_;
  FileDescriptor signals_;
  FileDescriptor stop_;
  std::thread thread_;
};

}  // namespace runner
