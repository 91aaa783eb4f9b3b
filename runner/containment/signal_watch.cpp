#include "runner/containment/signal_watch.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <future>
#include <optional>
#include <string>

#include "runner/containment/ending_signals.hpp"
#include "runner/containment/immediate_end.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/process_end.hpp"
#include "runner/core/standard_error.hpp"
#include "runner/core/thread_name.hpp"

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;

// GNU timeout, and a terminal's process-group delivery, send one signal twice within moments:
// a repeat this soon is the same interrupt, not a second one.
constexpr std::chrono::seconds kSameInterruptWithin{1};

/// The interrupt signals this process does not ignore, and the other ending signals that still
/// have their default action (one a program has handled stays its own).
sigset_t signals_to_take() {
  sigset_t taken;
  sigemptyset(&taken);
  for (const int signal : kInterruptSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaddset(&taken, signal);
    }
  }
  for (const int signal : kOtherEndingSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        (current.sa_flags & SA_SIGINFO) == 0) {
      sigaddset(&taken, signal);
    }
  }
  return taken;
}

/// What the tools get when the run is interrupted by `signal`: the interrupts themselves, and
/// SIGTERM for the other signals, whose own default action (a core dump, say) is the runner's
/// to take, not theirs.
int signal_for_tools(int signal) {
  for (const int interrupt : kInterruptSignals) {
    if (signal == interrupt) return signal;
  }
  return SIGTERM;
}

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

}  // namespace

SignalWatch::SignalWatch(Interrupt& interrupt, ContainmentLedger& ledger, PollCall poll)
    : interrupt_(interrupt), ledger_(ledger), poll_(poll), taken_(signals_to_take()) {
  // Both made before the signals are taken: a watch that cannot be had leaves them as they were.
  signals_ =
      FileDescriptor::from_result(::signalfd(-1, &taken_, SFD_CLOEXEC), "cannot watch for signals");
  stop_ = FileDescriptor::from_result(::eventfd(0, EFD_CLOEXEC), "cannot watch for signals");
  // Blocked here, and so in the watch's thread and every thread of the runner's started from
  // here; a case's thread takes them and hands them on. The thread watches only once the handing
  // is in place, which its failure would undo.
  ::pthread_sigmask(SIG_BLOCK, &taken_, &previous_mask_);
  std::promise<pid_t> started;
  std::future<pid_t> watcher = started.get_future();
  std::promise<void> handing_in_place;
  thread_ = std::thread([this, &started, in_place = handing_in_place.get_future()] {
    started.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
    in_place.wait();
    watch();
  });
  try {
    forwarding_.emplace(taken_, watcher.get());
  } catch (...) {
    handing_in_place.set_value();
    stop_thread();
    ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
    throw;
  }
  handing_in_place.set_value();
}

SignalWatch::~SignalWatch() {
  // Their actions back first: one that came once the thread is gone would be lost.
  forwarding_->restore();
  stop_thread();
  forwarding_.reset();
  ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

void SignalWatch::stop_thread() noexcept {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = stop_.write_once(&one, sizeof one);
  thread_.join();
}

void SignalWatch::watch() {
  set_thread_name("signals");
  int first_signal = 0;
  Clock::time_point first_at{};
  std::optional<Clock::time_point> kill_at;
  std::optional<Clock::time_point> give_up_at;
  for (;;) {
    std::optional<Clock::time_point> wake_at = kill_at ? kill_at : give_up_at;
    pollfd watched[] = {{signals_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    const int ready = poll_(watched, 2, wake_at ? milliseconds_until(*wake_at) : -1);
    if (ready < 0 && errno != EINTR) {
      give_signals_back(errno);
      return;
    }
    if (ready > 0 && watched[1].revents != 0) return;
    if (ready > 0 && watched[0].revents != 0) {
      const int signal = take_signal();
      const bool repeat = signal == first_signal && Clock::now() - first_at < kSameInterruptWithin;
      if (signal != 0 && first_signal != 0 && !repeat) end_at_once(signal);
      if (signal != 0 && first_signal == 0) {
        first_signal = signal;
        first_at = Clock::now();
        kill_at = first_at + ledger_.grace();
        pass_on(signal);
        // The run gives up its cases after the interrupt's patience; the report then has one
        // more grace to be finished.
        give_up_at = interrupt_deadline_for(first_at) + ledger_.grace();
      }
    }
    const Clock::time_point now = Clock::now();
    if (kill_at && now >= *kill_at) {
      kill_at.reset();
      kill_groups();
    }
    if (give_up_at && now >= *give_up_at) {
      give_up_at.reset();
      if (!report_finished_.load()) end_unfinished(first_signal);
    }
  }
}

// The signals get their actions from before back (the watch took only interrupts that were not
// ignored and other signals left to their default), and this thread, which stays until the watch
// is stopped, no longer blocks them: wherever one comes, it takes that action. One already
// pending here goes at once.
void SignalWatch::give_signals_back(int error) noexcept {
  try {
    tell_standard_error(
        "warning: the signal watch failed: " + std::string(IoError(error, "poll").what()) +
        "; signals now take their default action\n");
  } catch (...) {
    // Memory gone (a failing poll may mean just that): the signals still go back.
  }
  if (forwarding_) forwarding_->restore();
  ::pthread_sigmask(SIG_UNBLOCK, &taken_, nullptr);
  std::uint64_t stop = 0;
  [[maybe_unused]] const ssize_t got = stop_.read_once(&stop, sizeof stop);
}

Clock::time_point SignalWatch::interrupt_deadline_for(Clock::time_point requested) const {
  return interrupt_.requested() ? interrupt_.deadline() : requested;
}

void SignalWatch::note_report_finished() { report_finished_.store(true); }

// Passing a signal on allocates a little; memory that has run out must not end the process
// from this thread, whose work is to end it in order.
void SignalWatch::pass_on(int signal) noexcept {
  try {
    interrupt_.request(signal);
    ledger_.interrupt(signal_for_tools(signal));
  } catch (...) {
  }
}

void SignalWatch::kill_groups() noexcept {
  try {
    ledger_.kill_groups();
  } catch (...) {
  }
}

int SignalWatch::take_signal() const {
  signalfd_siginfo info{};
  const ssize_t got = signals_.read_once(&info, sizeof info);
  return got == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

void SignalWatch::end_at_once(int signal) {
  tell_standard_error("error: interrupted again by " + signal_name(signal) + "; ending at once\n");
  end_now(signal);
}

void SignalWatch::end_unfinished(int signal) {
  tell_standard_error("error: run interrupted by " + signal_name(signal) +
                      "; the report could not be finished, ending at once\n");
  end_now(signal);
}

void SignalWatch::end_now(int signal) {
  end_everything_now(ledger_);
  std::fflush(nullptr);
  end_process(EndBySignal{signal});
}

}  // namespace runner
