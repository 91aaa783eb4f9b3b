#include "runner/containment/watchdog_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "runner/containment/left_behind.hpp"
#include "runner/containment/process_table.hpp"
#include "runner/core/directory_listing.hpp"
#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/tree_removal.hpp"
#include "runner/core/watch_message.hpp"

namespace runner {
namespace {

// How often the runner's children are looked over while tools run: a process that left its
// tool's session becomes one when its parent ends, and is only known from then on.
constexpr int kLookOverChildrenMs = 200;
// The least time between two looks after tools ended: a run ends a tool group every few
// milliseconds, and a look reads a file of each of the runner's threads and of each child.
constexpr auto kLookOverAtMostEvery = std::chrono::milliseconds(25);

/// What the watchdog knows of the runner.
struct Watched {
  std::set<pid_t> groups;
  std::set<std::string> directories;
  std::set<std::string> temporaries;
  std::set<std::string> tools_homes;
  std::set<ProcessIdentity> adopted;
};

/// The process ids a task's `children` file lists; none when it cannot be read (the thread ended).
std::vector<pid_t> children_of_task(const std::string& path) {
  std::vector<pid_t> children;
  const FileDescriptor file = FileDescriptor::try_open_at(AT_FDCWD, path.c_str(), O_RDONLY);
  if (!file.is_open()) return children;
  std::string text;
  try {
    text = file.read_to_end("cannot read " + path);
  } catch (const IoError&) {
    return children;
  }
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (at < end) {
    pid_t child = 0;
    const auto [next, error] = std::from_chars(at, end, child);
    if (error == std::errc() && child > 0) children.push_back(child);
    at = next == at ? at + 1 : next;
  }
  return children;
}

/// Notes every child of `runner` but this process as adopted, and forgets the adopted that have
/// ended.
void look_over_children(pid_t runner, std::set<ProcessIdentity>& adopted) {
  std::erase_if(adopted, [](const ProcessIdentity& known) {
    const std::optional<ProcessEntry> now = read_process(known.pid);
    return !now || !now->live() || now->start_time != known.start_time;
  });
  const std::string tasks = "/proc/" + std::to_string(runner) + "/task";
  DirectoryListing listing = DirectoryListing::of_path(tasks.c_str());
  while (const char* task = listing.next()) {
    // A process taken over by the runner is the child of whichever of its threads was picked.
    for (const pid_t child : children_of_task(tasks + "/" + task + "/children")) {
      if (child == ::getpid()) continue;
      const std::optional<ProcessEntry> entry = read_process(child);
      if (entry && entry->live()) adopted.insert({child, entry->start_time});
    }
  }
}

/// Takes `message` into what is known; answers false when it stands the watchdog down.
bool take(const WatchMessage& message, Watched& watched) {
  switch (message.word) {
    case WatchWord::kStandDown:
      return false;
    case WatchWord::kGroupRunning:
      watched.groups.insert(message.group);
      break;
    case WatchWord::kGroupEnded:
      watched.groups.erase(message.group);
      break;
    case WatchWord::kDirectoryMade:
      watched.directories.emplace(message.path);
      break;
    case WatchWord::kDirectoryGone:
      watched.directories.erase(std::string(message.path));
      break;
    case WatchWord::kTemporaryMade:
      watched.temporaries.emplace(message.path);
      break;
    case WatchWord::kTemporaryGone:
      watched.temporaries.erase(std::string(message.path));
      break;
    case WatchWord::kToolsHome:
      watched.tools_homes.emplace(message.path);
      break;
  }
  return true;
}

/// What the runner did not end nor remove itself: its processes first, so that none writes
/// into a directory while it goes; then its temporary files, and the temporary directories they
/// were in; then the directories, once more for what resisted.
void clean_up_after(const Watched& watched) {
  // What was handed to the runner since it last looked is known by the home it was started with.
  std::set<ProcessIdentity> adopted = processes_at_home(watched.tools_homes);
  adopted.insert(watched.adopted.begin(), watched.adopted.end());
  kill_left_behind(watched.groups, adopted);
  for (const std::string& temporary : watched.temporaries) ::unlink(temporary.c_str());
  for (const std::string& temporary : watched.temporaries) ::rmdir(temporary.c_str());
  for (const std::string& directory : watched.directories) {
    if (!remove_tree(directory).complete()) remove_tree(directory);
  }
}

}  // namespace

void watch_over(int socket, pid_t runner) {
  using Clock = std::chrono::steady_clock;
  Watched watched;
  bool look_over = false;
  Clock::time_point last_look;
  for (;;) {
    // After a tool ended, looked for once the last look is long enough ago, whether or not
    // messages are under way: a steady stream of them does not put the look off.
    const Clock::time_point due = last_look + kLookOverAtMostEvery;
    if (look_over && Clock::now() >= due) {
      look_over_children(runner, watched.adopted);
      look_over = false;
      last_look = Clock::now();
    }
    int wait_ms = watched.groups.empty() ? -1 : kLookOverChildrenMs;
    if (look_over) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
      wait_ms = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    }
    pollfd readable{socket, POLLIN, 0};
    const int ready = ::poll(&readable, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (look_over) continue;
      look_over_children(runner, watched.adopted);
      last_look = Clock::now();
      continue;
    }
    char bytes[kMaxWatchMessage];
    // A failed poll (out of memory) says nothing of the runner: the read waits instead.
    const ssize_t got = ::recv(socket, bytes, sizeof bytes, 0);
    if (got < 0 && errno == EINTR) continue;
    // The runner is gone without a word: what it left goes too.
    if (got <= 0) break;
    const std::optional<WatchMessage> message =
        decode_watch_message(std::string_view(bytes, static_cast<std::size_t>(got)));
    if (!message) continue;
    if (!take(*message, watched)) ::_exit(0);
    // A tool that ended may have left a process to the runner.
    if (message->word == WatchWord::kGroupEnded) look_over = true;
  }
  clean_up_after(watched);
  ::_exit(0);
}

}  // namespace runner
