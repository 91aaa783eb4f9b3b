#include "runner/containment/process_groups.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "runner/containment/awaited_children.hpp"
#include "runner/containment/back_off.hpp"
#include "runner/containment/process_table.hpp"

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;

bool has_live_member(pid_t group) {
  bool live = false;
  for_each_process([&](const ProcessEntry& entry) {
    live = entry.group == group && entry.live();
    return !live;
  });
  return live;
}

bool all_gone(std::span<const pid_t> groups) {
  return std::all_of(groups.begin(), groups.end(), group_gone);
}

// Polled: a group has no descriptor to wait on.
bool wait_until_gone(std::span<const pid_t> groups, Clock::time_point deadline) {
  return wait_with_back_off([groups] { return all_gone(groups); }, deadline);
}

}  // namespace

bool signal_group(pid_t group, int signal) noexcept {
  // kill(0) and kill(-1) would reach this process's own group or every process there is.
  if (group <= 1) return false;
  return ::kill(-group, signal) == 0 || errno != ESRCH;
}

bool group_gone(pid_t group) noexcept {
  if (group <= 1) return true;
  reap_unawaited_in_group(group);
  if (::kill(-group, 0) != 0 && errno == ESRCH) return true;
  // A member whose parent died is reaped by whoever inherits it, which may take its time (some
  // init processes reap only now and then); a group that holds nothing but such remains has
  // ended all the same.
  return !has_live_member(group);
}

bool end_groups(std::span<const pid_t> groups, int first, Duration grace) {
  std::vector<pid_t> signalled;
  for (const pid_t group : groups) {
    if (!signal_group(group, first)) continue;
    signal_group(group, SIGCONT);
    signalled.push_back(group);
  }
  if (wait_until_gone(signalled, Clock::now() + grace)) return true;
  if (first == SIGKILL) return false;
  for (const pid_t group : signalled) signal_group(group, SIGKILL);
  return wait_until_gone(signalled, Clock::now() + grace);
}

}  // namespace runner
