#pragma once

// Small file helpers for tests: read what a program wrote, write what it reads, see what mode a
// file was given.

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runner/core/file_descriptor.hpp"

namespace runner::test_support {

/// Every byte of the file at `path`. Throws `runner::IoError` when it cannot be read: a file a
/// test expects is never taken as empty because it is missing.
inline std::string file_bytes(const std::filesystem::path& path) {
  return runner::FileDescriptor::open(path.c_str(), O_RDONLY | O_CLOEXEC, 0,
                                      "cannot open " + path.string())
      .read_to_end("cannot read " + path.string());
}

/// Writes `content` as the whole file at `path`.
inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

/// The permission bits (with set-id and sticky bits) of the file at `path`; 0 when it cannot
/// be looked at.
inline mode_t file_mode(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

}  // namespace runner::test_support
