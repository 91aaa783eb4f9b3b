#include "runner/core/crash_watch.hpp"

#include <sys/socket.h>

#include <atomic>

#include "runner/core/standard_error.hpp"

namespace runner {
namespace {

std::atomic<int> watch{-1};
std::atomic<int> messages_under_way{0};
// Whether the watch missed a message since it was set: said once, not at every message.
std::atomic<bool> missed{false};

constexpr std::string_view kWatchMissed =
    "warning: the watchdog cannot keep up: tools left running by a crash of the runner may not be "
    "ended\n";

}  // namespace

void set_crash_watch(int fd) noexcept {
  if (fd >= 0) missed.store(false);
  watch.store(fd);
  if (fd >= 0) return;
  while (messages_under_way.load() != 0) {
  }
}

// One message of a socket of packets: whole or nothing, never a signal for a peer that is gone,
// and never a wait: a watch that does not take it (stopped, slow, gone) costs the run its
// protection against a crash, not its progress.
void tell_crash_watch(const WatchMessage& message) noexcept {
  messages_under_way.fetch_add(1);
  const int fd = watch.load();
  if (fd >= 0) {
    char bytes[kMaxWatchMessage];
    const std::size_t size = encode_watch_message(message, bytes);
    const ssize_t sent = size == 0 ? -1 : ::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent != static_cast<ssize_t>(size) && !missed.exchange(true)) {
      tell_standard_error(kWatchMissed);
    }
  }
  messages_under_way.fetch_sub(1);
}

void note_directory_to_remove_on_crash(std::string_view path) noexcept {
  tell_crash_watch({WatchWord::kDirectoryMade, 0, path});
}

void forget_directory_to_remove_on_crash(std::string_view path) noexcept {
  tell_crash_watch({WatchWord::kDirectoryGone, 0, path});
}

void note_tools_home(std::string_view path) noexcept {
  tell_crash_watch({WatchWord::kToolsHome, 0, path});
}

}  // namespace runner
