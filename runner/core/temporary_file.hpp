#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "runner/core/emergency_cleanup.hpp"
#include "runner/core/file_descriptor.hpp"

namespace runner {

/// `count` letters or digits from the kernel's random source, each equally likely; throws
/// `IoError` with `failure_context` when the source fails.
std::string random_letters(std::size_t count, std::string_view failure_context);

/// A file that takes the place of `target` once it is whole: written under a hidden name in
/// the target's directory that nobody can predict, then renamed onto the target, or removed
/// when it never gets there. This object alone knows that name from creation to its end, and
/// notes it so that an end of the process at any moment (a fatal signal, an abort) unlinks it.
class TemporaryFile {
 public:
  /// Creates the file empty, open for writing, with `mode` less the umask. It is created
  /// exclusively and never through a link, so nothing planted under its name is opened. Throws
  /// `IoError` whose context is `failure_prefix` followed by the name tried.
  TemporaryFile(std::filesystem::path target, mode_t mode, std::string_view failure_prefix);
  /// Removes the file unless it has been renamed onto its target.
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  /// Where the file is while it is written.
  const std::filesystem::path& path() const noexcept { return path_; }
  /// The descriptor to write to; -1 once the file has been closed.
  int fd() const noexcept { return file_.get(); }

  /// Closes the file, reporting a failed write with `close_context`, and renames it onto the
  /// target. Throws `IoError`; the file is removed at the end of the object then.
  void rename_onto_target(std::string_view close_context);

 private:
  std::filesystem::path target_;
  std::filesystem::path path_;
  FileDescriptor file_;
  bool renamed_ = false;
  std::optional<NotedTemporaryFile> noted_;
};

}  // namespace runner
