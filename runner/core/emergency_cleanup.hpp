#pragma once

#include <sys/types.h>

#include <cstddef>

namespace runner {

/// What must go however the process ends, even where nothing but async-signal-safe calls may
/// run (a fatal signal's handler, `std::terminate`, a stack overflow): the process groups of the
/// tools that run, and the temporary files of this process that are not yet in their place.
/// Noting and forgetting take no lock and allocate nothing; each table has a fixed size, and
/// what does not fit is simply not noted (the orderly ends still find it).

/// Notes `group` as running, here and with the crash watch (crash_watch.hpp).
void note_running_group(pid_t group) noexcept;
/// Forgets `group`: it has ended or the orderly end has taken it over.
void forget_running_group(pid_t group) noexcept;

/// Keeps the path of a temporary file of this process while it lives, so that an end of the
/// process at any moment unlinks it; a noted empty directory is removed after the files.
class NotedTemporaryFile {
 public:
  explicit NotedTemporaryFile(const char* path) noexcept;
  /// Forgets the path: the file has been renamed into place or unlinked.
  ~NotedTemporaryFile();
  NotedTemporaryFile(const NotedTemporaryFile&) = delete;
  NotedTemporaryFile& operator=(const NotedTemporaryFile&) = delete;

 private:
  std::ptrdiff_t slot_;
};

/// Sends SIGKILL to every noted group. Async-signal-safe.
void kill_noted_groups() noexcept;
/// Unlinks every noted temporary file, then removes the noted directories that are empty by
/// then. Async-signal-safe.
void unlink_noted_temporary_files() noexcept;
/// Both of the above, for an end of the process that leaves no time for more.
void emergency_cleanup() noexcept;

}  // namespace runner
