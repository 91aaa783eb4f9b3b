#pragma once

#include <limits.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace runner {

/// What the runner tells the watchdog that outlives it (watchdog.hpp).
enum class WatchWord : unsigned char {
  kStandDown,      // the runner ends in order: what is left is its own business
  kGroupRunning,   // a tool's process group started
  kGroupEnded,     // ... and ended, or the runner took it over
  kDirectoryMade,  // a directory to remove should the runner die without a word
  kDirectoryGone,  // ... removed by the runner, or to stay after all
  kTemporaryMade,  // a temporary file, or an empty directory, not yet in its place
  kTemporaryGone,  // ... renamed into place or removed
  kToolsHome,      // the HOME tools are started with: what still has it is the run's
};

/// One message: a word and the group or the path it is about.
struct WatchMessage {
  WatchWord word = WatchWord::kStandDown;
  pid_t group = 0;
  /// An absolute path (a directory's or a temporary file's); views the bytes the message was
  /// read from.
  std::string_view path;
};

/// Bytes a message takes at most.
inline constexpr std::size_t kMaxWatchMessage = 1 + PATH_MAX;

/// Writes `message` into `buffer` (of `kMaxWatchMessage` bytes) and answers its size: 0 when
/// its path does not fit. Async-signal-safe.
std::size_t encode_watch_message(const WatchMessage& message, char* buffer) noexcept;

/// The message `bytes` hold, its path viewing them; nothing when they hold none.
std::optional<WatchMessage> decode_watch_message(std::string_view bytes) noexcept;

}  // namespace runner
