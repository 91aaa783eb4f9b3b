#pragma once

#include <sys/types.h>

#include <vector>

#include "runner/core/records.hpp"

namespace runner {

/// Makes this process the reaper of the orphans among its descendants: a process that a tool
/// leaves outside its group (a new session) becomes a child of the run when its parent ends,
/// instead of escaping to init. Answers whether the system agreed.
bool become_subreaper() noexcept;

/// The children of this process that have not ended, after those that have ended are reaped.
std::vector<pid_t> live_children();

/// Ends every child this process still has and reaps it: `first` (to the child, and to the
/// group it leads), up to `grace` to end, then SIGKILL; then SIGKILL at once for descendants
/// that become children meanwhile, round after round until none is left or a deadline of a few
/// graces has passed. Answers the children still alive then.
std::vector<pid_t> end_children(int first, Duration grace);

}  // namespace runner
