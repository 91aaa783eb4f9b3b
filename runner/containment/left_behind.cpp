#include "runner/containment/left_behind.hpp"

#include <signal.h>
#include <unistd.h>

#include "runner/containment/process_table.hpp"

namespace runner {
namespace {

bool is_left_behind(const ProcessEntry& entry, const std::set<pid_t>& groups,
                    const std::set<ProcessIdentity>& adopted, const std::set<pid_t>& caught) {
  return groups.contains(entry.group) || caught.contains(entry.parent) ||
         adopted.contains({entry.pid, entry.start_time});
}

/// Stops every live process left behind that `caught` does not hold yet and adds it; answers
/// whether there was any.
bool stop_more(const std::set<pid_t>& groups, const std::set<ProcessIdentity>& adopted,
               std::set<pid_t>& caught) {
  const pid_t self = ::getpid();
  std::vector<pid_t> found;
  for_each_process([&](const ProcessEntry& entry) {
    if (entry.pid > 1 && entry.pid != self && entry.live() && !caught.contains(entry.pid) &&
        is_left_behind(entry, groups, adopted, caught)) {
      found.push_back(entry.pid);
    }
    return true;
  });
  for (const pid_t pid : found) {
    ::kill(pid, SIGSTOP);
    caught.insert(pid);
  }
  return !found.empty();
}

}  // namespace

void kill_left_behind(const std::set<pid_t>& groups, const std::set<ProcessIdentity>& adopted) {
  // A member of a group is stopped at once, before the rounds look for its children.
  for (const pid_t group : groups) ::kill(-group, SIGSTOP);
  std::set<pid_t> caught;
  while (stop_more(groups, adopted, caught)) {
  }
  for (const pid_t group : groups) ::kill(-group, SIGKILL);
  for (const pid_t pid : caught) ::kill(pid, SIGKILL);
}

}  // namespace runner
