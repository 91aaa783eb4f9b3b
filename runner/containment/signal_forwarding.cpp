#include "runner/containment/signal_forwarding.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <csignal>

#include "runner/core/sanitizers.hpp"

namespace runner {
namespace {

// Where the handler sends what it catches. Process-wide by nature: a handler takes no argument.
std::atomic<pid_t> forwarding_process{0};
std::atomic<pid_t> forwarding_thread{0};
// The signals handed on, for the threads that take them: written before `forwarding` is set.
sigset_t forwarded_signals;
std::atomic<bool> forwarding{false};

void forward(int signal) {
  const int saved_errno = errno;
  const pid_t process = forwarding_process.load();
  if (process != 0 && ::getpid() == process) {
    ::syscall(SYS_tgkill, process, forwarding_thread.load(), signal);
  } else {
    // A child forked from this process: the signal is its own, and ends it as it would
    // anywhere (blocked while this handler runs, it is taken on the return).
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }
  errno = saved_errno;
}

// ThreadSanitizer defers a signal that reaches a thread outside a call it knows to block, and
// now and then never hands it on: an interrupt a case's thread took right after starting its
// tool was lost in about one run in a hundred under load. Built with it, case threads keep the
// signals blocked as the runner's own threads do, so that every one waits for the watch; what
// they start then inherits them blocked, which only such a build accepts.
constexpr bool kCaseThreadsTakeSignals = !kThreadSanitized;

}  // namespace

SignalForwarding::SignalForwarding(const sigset_t& taken, pid_t watcher) {
  assert(forwarding_process.load() == 0 && "one forwarding at a time");
  forwarded_signals = taken;
  forwarding_thread.store(watcher);
  forwarding_process.store(::getpid());
  struct sigaction action {};
  action.sa_handler = forward;
  // Calls a thread is in when the signal comes go on where they can: the signal is only
  // passed on.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&taken, signal) != 1) continue;
    Previous before{signal, {}};
    if (::sigaction(signal, &action, &before.action) == 0) previous_.push_back(before);
  }
  forwarding.store(true);
}

SignalForwarding::~SignalForwarding() {
  forwarding.store(false);
  restore();
  forwarding_process.store(0);
}

void SignalForwarding::restore() noexcept {
  if (restored_.exchange(true)) return;
  for (const Previous& before : previous_) ::sigaction(before.signal, &before.action, nullptr);
}

void take_forwarded_signals() noexcept {
  if (kCaseThreadsTakeSignals && forwarding.load()) {
    ::pthread_sigmask(SIG_UNBLOCK, &forwarded_signals, nullptr);
  }
}

}  // namespace runner
