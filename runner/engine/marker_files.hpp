#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runner/core/file_descriptor.hpp"

namespace runner {

/// Creates an empty file at `path` when nothing is there, and returns it open; returns nothing
/// when something is there already (a link included, which is never followed), and leaves it
/// as it is. Throws `IoError` with `context` when it can do neither.
std::optional<FileDescriptor> create_new_file(const std::string& path, std::string_view context);

/// Creates an empty file at `path`, or sets the modification time of whatever is there already
/// to now: never through a link (a link there gets the time itself) and without opening it, so
/// that a device or a FIFO there is neither written to nor waited on. Throws `IoError` with
/// `context` when it can do neither.
void touch_file(const std::string& path, std::string_view context);

/// A file that exists for as long as the object does: created by the constructor, removed by
/// the destructor. A process that dies without unwinding (killed, aborted) leaves it behind,
/// which tells whoever watches it that the process ended prematurely.
class PrematureExitMarker {
 public:
  /// Creates the file at `path` when there is one; throws `IoError` when it cannot. Whatever
  /// is there already is left as it is.
  explicit PrematureExitMarker(std::optional<std::string> path);
  /// Removes the file when the constructor created it and it is still the one there; what
  /// was there before, or has taken its place since, stays.
  ~PrematureExitMarker();
  PrematureExitMarker(const PrematureExitMarker&) = delete;
  PrematureExitMarker& operator=(const PrematureExitMarker&) = delete;

  /// Leaves the file where it is when the object goes: the process is about to end as one that
  /// died on the way.
  void keep() { created_.reset(); }

 private:
  std::optional<std::string> path_;
  // Held open until the end: a file that takes the name meanwhile cannot get its inode number.
  std::optional<FileDescriptor> created_;
};

}  // namespace runner
