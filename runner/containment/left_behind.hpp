#pragma once

#include <sys/types.h>

#include <set>
#include <vector>

namespace runner {

/// A process by its number and its start time: a number alone may be another process's by now.
struct ProcessIdentity {
  pid_t pid = 0;
  unsigned long long start_time = 0;

  auto operator<=>(const ProcessIdentity&) const = default;
};

/// Kills what a runner left running: every process of `groups`, every process of `adopted`
/// that is still the one it was, and every descendant of any of them, whatever group or session
/// it moved to. They are all stopped first, round after round until a round finds no new one, so
/// that none forks or leaves its parent meanwhile; then each gets SIGKILL. Never this process.
void kill_left_behind(const std::set<pid_t>& groups, const std::set<ProcessIdentity>& adopted);

}  // namespace runner
