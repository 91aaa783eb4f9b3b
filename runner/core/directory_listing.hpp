#pragma once

#include <dirent.h>

namespace runner {

/// The names in one directory, read one at a time; the listing is closed with the object. It
/// allocates nothing beyond what the system's listing does, so that it may be used while
/// processes are being ended.
class DirectoryListing {
 public:
  /// Lists the directory open at `dir` from its start, through a descriptor of its own: `dir`
  /// stays open (its position, shared with the copy, moves with the listing). Not open when the
  /// listing cannot begin (errno tells why).
  static DirectoryListing of_descriptor(int dir) noexcept;
  /// Lists the directory at `path`; not open when it cannot (errno tells why).
  static DirectoryListing of_path(const char* path) noexcept;

  DirectoryListing(DirectoryListing&& other) noexcept;
  DirectoryListing& operator=(DirectoryListing&&) = delete;
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;
  ~DirectoryListing();

  /// Whether the listing could begin.
  bool is_open() const noexcept { return listing_ != nullptr; }
  /// The next name other than "." and "..", valid until the next call; null at the end, with
  /// errno 0, or when reading failed, with errno telling why.
  const char* next() noexcept;

 private:
  explicit DirectoryListing(int owned_fd) noexcept;

  DIR* listing_ = nullptr;
};

}  // namespace runner
