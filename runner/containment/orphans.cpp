#include "runner/containment/orphans.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "runner/containment/awaited_children.hpp"
#include "runner/containment/back_off.hpp"
#include "runner/containment/process_table.hpp"

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;

// Each round ends the children there are; a child that dies leaves its own children to this
// process, which the next round ends, however deep the chain. Descendants that keep forking new
// ones are not chased for ever: the rounds stop at a deadline of this many graces.
constexpr int kGracesToChase = 8;

/// Reaps every child that has ended, but those a thread of the run awaits itself; answers
/// whether any child is left at all.
bool reap_ended() { return reap_unawaited_children(); }

void signal_child(pid_t child, int signal) {
  ::kill(child, signal);
  // A child that escaped into a session of its own leads a group, where its own children are.
  if (::getpgid(child) == child) ::kill(-child, signal);
}

bool all_ended(const std::vector<pid_t>& children) {
  reap_ended();
  return std::all_of(children.begin(), children.end(), [](pid_t child) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d", static_cast<int>(child));
    return ::access(path, F_OK) != 0;
  });
}

bool wait_until_ended(const std::vector<pid_t>& children, Clock::time_point deadline) {
  return wait_with_back_off([&children] { return all_ended(children); }, deadline);
}

}  // namespace

bool become_subreaper() noexcept { return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

std::vector<pid_t> live_children() {
  std::vector<pid_t> children;
  if (!reap_ended()) return children;
  const pid_t self = ::getpid();
  for_each_process([&](const ProcessEntry& entry) {
    if (entry.parent == self && entry.live()) children.push_back(entry.pid);
    return true;
  });
  return children;
}

std::vector<pid_t> end_children(int first, Duration grace) {
  const Clock::time_point deadline = Clock::now() + kGracesToChase * std::max(grace, Duration(1));
  // Only the first round asks: what a child starts when asked to end (a copy of itself, say)
  // is killed outright by the next.
  int signal = first;
  for (;;) {
    const std::vector<pid_t> children = live_children();
    if (children.empty() || Clock::now() >= deadline) return children;
    for (const pid_t child : children) {
      signal_child(child, signal);
      signal_child(child, SIGCONT);
    }
    if (!wait_until_ended(children, Clock::now() + grace) && signal != SIGKILL) {
      for (const pid_t child : children) signal_child(child, SIGKILL);
      wait_until_ended(children, Clock::now() + grace);
    }
    signal = SIGKILL;
  }
}

}  // namespace runner
