#include "runner/containment/left_behind.hpp"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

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

/// The first HOME of process `pid`'s environment; nothing when it has none or cannot be read.
std::optional<std::string> home_of(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  const std::string environment{std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>()};
  constexpr std::string_view kHome = "HOME=";
  for (std::size_t start = 0; start < environment.size();) {
    std::size_t end = environment.find('\0', start);
    if (end == std::string::npos) end = environment.size();
    const std::string_view entry(environment.data() + start, end - start);
    if (entry.starts_with(kHome)) return std::string(entry.substr(kHome.size()));
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::set<ProcessIdentity> processes_at_home(const std::set<std::string>& homes) {
  std::set<ProcessIdentity> found;
  if (homes.empty()) return found;
  const pid_t self = ::getpid();
  for_each_process([&](const ProcessEntry& entry) {
    if (entry.pid == self || !entry.live()) return true;
    const std::optional<std::string> home = home_of(entry.pid);
    if (home && homes.contains(*home)) found.insert({entry.pid, entry.start_time});
    return true;
  });
  return found;
}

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
