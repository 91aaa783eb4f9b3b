#include "runner/execution/awaited_children.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <vector>

#include "runner/execution/process_table.hpp"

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

bool reap_unawaited_children(pid_t group) {
  const pid_t self = ::getpid();
  std::vector<pid_t> ended;
  bool any = false;
  for_each_process([&](const ProcessEntry& entry) {
    if (entry.parent != self) return true;
    any = true;
    if (!entry.live() && (group == 0 || entry.group == group)) ended.push_back(entry.pid);
    return true;
  });
  for (const pid_t pid : ended) {
    if (is_awaited(pid)) continue;
    int status = 0;
    // Only this pid, and only if it has ended: a child that its own waiter reaped meanwhile
    // simply answers ECHILD.
    ::waitpid(pid, &status, WNOHANG);
  }
  return any;
}

}  // namespace runner
