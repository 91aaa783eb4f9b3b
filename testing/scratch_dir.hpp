#pragma once

// A directory of a test's own for the files it and what it runs write, removed with them.

#include <linux/magic.h>
#include <stdlib.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "runner/core/io_error.hpp"

namespace runner::test_support {

namespace detail {

/// Gives every directory in the tree at `root` its owner's full access, so that a tree a test
/// left with unreadable or unwritable directories can still be removed.
inline void open_up_tree(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied,
                                        ignored);
  for (; walk != fs::recursive_directory_iterator(); walk.increment(ignored)) {
    // Opened up before the walk steps into it; links are never followed.
    if (walk->is_directory(ignored) && !walk->is_symlink(ignored)) {
      fs::permissions(walk->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
}

}  // namespace detail

/// Where scratch directories that hold very many entries go: /dev/shm when it is a memory
/// filesystem, where deep trees are made and removed at memory speed rather than disk speed;
/// the system's temporary directory otherwise.
inline std::filesystem::path memory_temp_dir() {
  struct statfs info {};
  if (statfs("/dev/shm", &info) == 0 && info.f_type == TMPFS_MAGIC &&
      access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path();
}

/// A fresh directory below the system's temporary directory (or below `parent`), removed with
/// everything below it when the object goes, whatever modes a test left in it.
class ScratchDir {
 public:
  ScratchDir() : ScratchDir(std::filesystem::temp_directory_path()) {}
  /// Throws `runner::IoError` when no directory can be made below `parent`.
  explicit ScratchDir(const std::filesystem::path& parent) {
    std::string pattern = (parent / "test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      runner::throw_io_error("cannot create a directory like " + pattern);
    }
    path_ = pattern;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (!error) return;
    detail::open_up_tree(path_);
    std::filesystem::remove_all(path_, error);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace runner::test_support
