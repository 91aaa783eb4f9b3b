#pragma once

#include <string_view>

#include "runner/core/watch_message.hpp"

namespace runner {

/// The one channel to the process that watches over this one should it die without a word
/// (the watchdog, watchdog.hpp): what it must end or remove then. A message is never waited
/// for: the first one the watch does not take says once on standard error that a crash may
/// leave tools running, and the run goes on (its own ends still clean everything).

/// Sends later messages to `fd`, a socket of packets; -1 stops them, once no message is under
/// way any more (the caller closes the old descriptor next).
void set_crash_watch(int fd) noexcept;

/// Sends `message` to the watch, if one is set. Async-signal-safe.
void tell_crash_watch(const WatchMessage& message) noexcept;

/// Tells the watch of the directory `path` (absolute), which this process removes itself in
/// time, so that the watch removes it should this process die without a word; the watch never
/// follows a link nor crosses a mount in it.
void note_directory_to_remove_on_crash(std::string_view path) noexcept;
/// Withdraws `path`: it is removed, or is to stay.
void forget_directory_to_remove_on_crash(std::string_view path) noexcept;

/// Tells the watch that tools are started with `path` (absolute) as their HOME, for the rest of
/// the run: should this process die without a word, a process whose environment still says so
/// is one the run started, however it left the run's reach (a session of its own, a parent that
/// ended), and is killed with the rest.
void note_tools_home(std::string_view path) noexcept;

}  // namespace runner
