#include "runner/execution/fault_handler.hpp"

#include <signal.h>

#include <array>
#include <cstring>

#include "runner/core/emergency_cleanup.hpp"
#include "runner/execution/stack_overflow.hpp"

namespace runner {
namespace {

constexpr std::array<int, 5> kFaults = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What each fault had before this handler, in the order of kFaults. Written once, before the
// handler is in place, and only read afterwards.
std::array<struct sigaction, kFaults.size()> previous_actions{};

const struct sigaction& previous_for(int signal) noexcept {
  std::size_t index = 0;
  while (index + 1 < kFaults.size() && kFaults[index] != signal) ++index;
  return previous_actions[index];
}

// Sent by a process (kill, raise, abort) rather than raised by the processor: the instruction
// that faulted does not run again, so nothing would bring the signal back.
bool sent_by_a_process(const siginfo_t& info) noexcept { return info.si_code <= 0; }

// Only async-signal-safe calls from here on.
void pass_to(const struct sigaction& before, int signal, siginfo_t* info, void* context) {
  if ((before.sa_flags & SA_SIGINFO) != 0) {
    if (before.sa_sigaction != nullptr) before.sa_sigaction(signal, info, context);
    return;
  }
  if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) before.sa_handler(signal);
}

// The default action: a fault of the processor recurs when the handler returns, a sent signal
// is sent again and waits, blocked while its handler runs, to be taken on the return.
void take_default_action(int signal, const siginfo_t& info) noexcept {
  struct sigaction default_action;
  std::memset(&default_action, 0, sizeof default_action);
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  if (sent_by_a_process(info)) ::raise(signal);
}

void on_fault(int signal, siginfo_t* info, void* context) {
  const struct sigaction& before = previous_for(signal);
  // A signal ignored before this handler came, and merely sent, is still nothing to act on.
  if (before.sa_handler == SIG_IGN && (before.sa_flags & SA_SIGINFO) == 0 &&
      sent_by_a_process(*info)) {
    return;
  }
  end_if_stack_overflow(signal, *info);
  emergency_cleanup();
  pass_to(before, signal, info, context);
  take_default_action(signal, *info);
}

}  // namespace

void install_fault_handler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = on_fault;
  // On the alternate stack: a stack overflow leaves no room on the thread's own.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kFaults.size(); ++i) {
    struct sigaction current;
    ::sigaction(kFaults[i], nullptr, &current);
    // Installed again (a second run in the same process): the handler before it stays the one
    // it passes faults to, rather than itself.
    if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == on_fault) continue;
    previous_actions[i] = current;
    ::sigaction(kFaults[i], &action, nullptr);
  }
}

}  // namespace runner
