#include "runner/containment/awaited_children.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <vector>

#include "runner/containment/process_table.hpp"

namespace runner {
namespace {

std::mutex awaited_mutex;
std::set<pid_t>& awaited() {
  // Never destroyed: abandoned case threads may still end their waits at the process's end.
  static auto* const children = new std::set<pid_t>();
  return *children;
}

bool is_awaited(pid_t pid) {
  const std::lock_guard<std::mutex> lock(awaited_mutex);
  return awaited().contains(pid);
}

}  // namespace

AwaitedChild::AwaitedChild(pid_t pid) : pid_(pid) {
  const std::lock_guard<std::mutex> lock(awaited_mutex);
  awaited().insert(pid_);
}

AwaitedChild::~AwaitedChild() {
  const std::lock_guard<std::mutex> lock(awaited_mutex);
  awaited().erase(pid_);
}

namespace {

/// Reaps the ended children of this process that nobody awaits, those in `group` only unless it
/// is 0; answers whether this process has any child at all (when `group` is 0).
bool reap_ended_unawaited(pid_t group) {
  // A look that takes nothing saves the walk through every process of the system in the usual
  // cases: no child at all, or none that has ended.
  siginfo_t ended_one{};
  const idtype_t which = group == 0 ? P_ALL : P_PGID;
  if (::waitid(which, static_cast<id_t>(group), &ended_one, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != ECHILD;
  }
  if (ended_one.si_pid == 0) return true;
  const pid_t self = ::getpid();
  std::vector<pid_t> ended;
  for_each_process([&](const ProcessEntry& entry) {
    if (entry.parent == self && !entry.live() && (group == 0 || entry.group == group)) {
      ended.push_back(entry.pid);
    }
    return true;
  });
  for (const pid_t pid : ended) {
    if (is_awaited(pid)) continue;
    int status = 0;
    // Only this pid, and only if it has ended: a child that its own waiter reaped meanwhile
    // simply answers ECHILD.
    ::waitpid(pid, &status, WNOHANG);
  }
  return true;
}

}  // namespace

bool reap_unawaited_children() { return reap_ended_unawaited(0); }

void reap_unawaited_in_group(pid_t group) {
  if (group > 1) reap_ended_unawaited(group);
}

}  // namespace runner
