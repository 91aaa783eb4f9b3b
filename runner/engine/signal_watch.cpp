/*
 * Receives blocked signals through a descriptor, so ordinary code on one thread handles them
 * instead of a signal handler. That thread polls the signal descriptor and a stop descriptor
 * together. The first signal is passed on and sets a kill deadline, which becomes the poll's
 * timeout; another signal ends the process from the same thread. The destructor wakes the thread
 * through the stop descriptor.
 */
#include "runner/engine/signal_watch.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "runner/core/io_error.hpp"
#include "runner/execution/orphans.hpp"
#include "runner/execution/thread_name.hpp"

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

/// The interrupt signals this process does not ignore.
sigset_t signals_to_take() {
  sigset_t taken;
  sigemptyset(&taken);
  for (const int signal : kInterrupts) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaddset(&taken, signal);
    }
  }
  return taken;
}

// A failed write is swallowed so that ending the process goes on without its message.
void write_to_standard_error(std::string_view line) {
  try {
    write_all(STDERR_FILENO, line, "failed to write to standard error");
  } catch (const IoError&) {
  }
}

// Rounds up so that poll does not wake early and spin: 0.4 ms left gives 1, not 0. A past deadline
// gives 0.
int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

}  // namespace

std::string signal_name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal);
  }
}

void end_by_signal(int signal) {
  // Death by a signal flushes no stdio buffers, so they are flushed first.
  std::fflush(nullptr);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(signal, &default_action, nullptr);
  // The calling thread may have the signal blocked, as the watching thread does; raised while
  // blocked, it would only stay pending.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

SignalWatch::SignalWatch(Interrupt& interrupt, RunRegistry& registry)
    : interrupt_(interrupt), registry_(registry), taken_(signals_to_take()) {
  ::pthread_sigmask(SIG_BLOCK, &taken_, &previous_mask_);
  signals_ = FileDescriptor(::signalfd(-1, &taken_, SFD_CLOEXEC));
  stop_ = FileDescriptor(::eventfd(0, EFD_CLOEXEC));
  // Started last: the thread inherits the blocked mask and uses both descriptors at once.
  thread_ = std::thread([this] { watch(); });
}

SignalWatch::~SignalWatch() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(stop_.get(), &one, sizeof one);
  // Joined before the mask is restored and the descriptors close, since the thread still polls
  // them.
  thread_.join();
  ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

void SignalWatch::watch() {
  set_thread_name("signals");
  bool interrupted = false;
  std::optional<Clock::time_point> kill_at;
  for (;;) {
    pollfd watched[] = {{signals_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    const int ready = ::poll(watched, 2, kill_at ? milliseconds_until(*kill_at) : -1);
    if (ready < 0 && errno != EINTR) return;
    // Stopping wins over a signal that arrived with it; the unread signal stays pending.
    if (ready > 0 && watched[1].revents != 0) return;
    if (ready > 0 && watched[0].revents != 0) {
      const int signal = take_signal();
      // Any taken signal counts as the second, so SIGTERM after SIGINT ends the process too.
      if (signal != 0 && interrupted) end_at_once(signal);
      if (signal != 0) {
        interrupted = true;
        kill_at = Clock::now() + registry_.grace();
        pass_on(signal);
      }
    }
    if (kill_at && Clock::now() >= *kill_at) {
      // Cleared so the groups are killed once and poll waits without limit again; `interrupted`
      // stays set.
      kill_at.reset();
      kill_groups();
    }
  }
}

// Passing a signal on allocates a little; memory that has run out must not end the process
// from this thread, whose work is to end it in order.
void SignalWatch::pass_on(int signal) noexcept {
  try {
    // Requested first, so the run still learns of the interrupt if passing it to the groups
    // throws.
    interrupt_.request(signal);
    registry_.interrupt(signal);
  } catch (...) {
  }
}

void SignalWatch::kill_groups() noexcept {
  try {
    registry_.kill_groups();
  } catch (...) {
  }
}

int SignalWatch::take_signal() const {
  signalfd_siginfo info{};
  const ssize_t got = ::read(signals_.get(), &info, sizeof info);
  // 0 is no signal's number, so it tells the caller that nothing was read.
  return got == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

void SignalWatch::end_at_once(int signal) {
  write_to_standard_error("error: interrupted again by " + signal_name(signal) +
                          "; ending at once\n");
  registry_.kill_groups();
  registry_.end_everything(SIGKILL);
  end_children(SIGKILL, registry_.grace());
  end_by_signal(signal);
}

}  // namespace runner
