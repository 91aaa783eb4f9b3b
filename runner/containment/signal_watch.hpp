#pragma once

#include <poll.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "runner/containment/containment_ledger.hpp"
#include "runner/containment/interrupt.hpp"
#include "runner/containment/signal_forwarding.hpp"
#include "runner/core/file_descriptor.hpp"
#include "runner/core/signal_name.hpp"

namespace runner {

/// Takes SIGINT, SIGTERM and SIGHUP on a thread of its own while it lives, all but those that
/// were ignored when it started (a process started with one ignored keeps it so), and the other
/// signals that would end the process from outside (SIGQUIT, SIGUSR1, SIGALRM, ...) that still
/// have their default action. They are blocked in the calling thread and so in every thread of
/// the runner's it starts later; a case's thread takes them and hands what it catches on to the
/// watch (signal_forwarding.hpp), so nothing a case starts, by whatever means, inherits them
/// blocked. The first signal is requested of `interrupt` and passed on
/// to every process group of `ledger` (SIGTERM in place of the signals other than the three
/// interrupts), which start no further group; after the ledger's grace the groups get SIGKILL.
/// The same signal again within a second is the same interrupt. Any other signal after the first
/// ends the process at once: every group gets SIGKILL, the cleanups left run, the temporary files
/// noted go, and the process ends by that signal. So does a report not finished one grace after
/// the interrupt's deadline, after a line that says so. A watch that can no longer wait for
/// signals says so on standard error and gives them back to their default action.
class SignalWatch {
 public:
  /// How the watch's thread waits: the system's `poll`, or in tests one that fails.
  using PollCall = int (*)(pollfd*, nfds_t, int);

  /// Starts the thread that takes the signals, to which a case's thread hands them; throws
  /// `IoError`, the signals left as they were, when the descriptors it watches cannot be had.
  SignalWatch(Interrupt& interrupt, ContainmentLedger& ledger, PollCall poll = ::poll);
  /// Gives the signals their actions from before back, stops the thread, then unblocks them in
  /// the calling thread again.
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  /// The run's report is written: an interrupt no longer needs to end the process for it.
  void note_report_finished();

 private:
  using Clock = std::chrono::steady_clock;

  void watch();
  // Tells the thread to stop and waits for it.
  void stop_thread() noexcept;
  // Says on standard error that waiting failed with `error`, then lets the signals taken reach
  // this thread until the watch is stopped.
  void give_signals_back(int error) noexcept;
  int take_signal() const;
  void pass_on(int signal) noexcept;
  void kill_groups() noexcept;
  Clock::time_point interrupt_deadline_for(Clock::time_point requested) const;
  // These end the process from this thread, by `signal` (process_end.hpp tells why), and do
  // not return.
  void end_at_once(int signal);
  void end_unfinished(int signal);
  // Ends the groups, runs the cleanups and unlinks the temporary files left, as far as it can
  // at once, then ends the process.
  void end_now(int signal);

  Interrupt& interrupt_;
  ContainmentLedger& ledger_;
  PollCall poll_;
  sigset_t taken_;
  sigset_t previous_mask_;
  FileDescriptor signals_;
  FileDescriptor stop_;
  std::optional<SignalForwarding> forwarding_;
  std::atomic<bool> report_finished_{false};
  std::thread thread_;
};

}  // namespace runner
