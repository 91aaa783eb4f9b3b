#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace runner {

/// Creates the file at `path`, or sets its modification time to now when it exists already.
/// Throws `IoError` with `context` when it can do neither.
void touch_file(const std::string& path, std::string_view context);

/// A file that exists for as long as the object does: created by the constructor, removed by
/// the destructor. A process that dies without unwinding (killed, aborted) leaves it behind,
/// which tells whoever watches it that the process ended prematurely.
class PrematureExitMarker {
 public:
  /// Creates the file at `path` when there is one; throws `IoError` when it cannot.
  explicit PrematureExitMarker(std::optional<std::string> path);
  /// Removes the file; one that is gone already is no trouble.
  ~PrematureExitMarker();
  PrematureExitMarker(const PrematureExitMarker&) = delete;
  PrematureExitMarker& operator=(const PrematureExitMarker&) = delete;

 private:
  std::optional<std::string> path_;
};

}  // namespace runner
