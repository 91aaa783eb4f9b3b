#pragma once

#include <sys/types.h>

#include <span>

#include "runner/core/records.hpp"

namespace runner {

/// Sends `signal` to every process of group `group`; false when no process is left in it (or
/// `group` names no group a process may signal: 0, 1 or below).
bool signal_group(pid_t group, int signal) noexcept;

/// Whether no process is left in `group`. Children of this process in it that have ended are
/// reaped first, so that they no longer count.
bool group_gone(pid_t group) noexcept;

/// Ends `groups`: `first`, with SIGCONT so that a stopped process acts on it; up to `grace` for
/// them to go; then SIGKILL and up to `grace` again. Reaps the children of this process found
/// in them. Answers whether all are gone.
bool end_groups(std::span<const pid_t> groups, int first, Duration grace);

}  // namespace runner
