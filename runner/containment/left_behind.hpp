#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace runner {

/// A process by its number and its start time: a number alone may be another process's by now.
struct ProcessIdentity {
  pid_t pid = 0;
  unsigned long long start_time = 0;

  auto operator<=>(const ProcessIdentity&) const = default;
};

/// The live processes whose environment gives HOME as one of `homes` (the first HOME, as a
/// program reads it): started with it by a runner, wherever they went since. This process and
/// those whose environment cannot be read are not among them.
std::set<ProcessIdentity> processes_at_home(const std::set<std::string>& homes);

/// Kills what a runner left running: every process of `groups`, every process of `adopted`
/// that is still the one it was, and every descendant of any of them, whatever group or session
/// it moved to. They are all stopped first, round after round until a round finds no new one, so
/// that none forks or leaves its parent meanwhile; then each gets SIGKILL. Never this process.
void kill_left_behind(const std::set<pid_t>& groups, const std::set<ProcessIdentity>& adopted);

}  // namespace runner
