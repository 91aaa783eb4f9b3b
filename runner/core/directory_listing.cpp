/*
 * Reads a directory's names through a system stream that the object owns. Both factories obtain a
 * descriptor and hand it to the private constructor, which owns it from then on. Failures are told
 * through errno, so cleanup calls that could change it are wrapped in a save and restore.
 */
#include "runner/core/directory_listing.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "runner/core/file_descriptor.hpp"

namespace runner {

DirectoryListing::DirectoryListing(int owned_fd) noexcept {
  // Returning at once leaves errno as the failed open or duplication set it.
  if (owned_fd < 0) return;
  listing_ = ::fdopendir(owned_fd);
  if (listing_ == nullptr) {
    const int error = errno;
    ::close(owned_fd);
    errno = error;
  }
}

DirectoryListing DirectoryListing::of_descriptor(int dir) noexcept {
  DirectoryListing listing(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  // The copy shares the position of `dir`, which an earlier listing may have left at the end.
  if (listing.listing_ != nullptr) ::rewinddir(listing.listing_);
  return listing;
}

DirectoryListing DirectoryListing::of_path(const char* path) noexcept {
  return DirectoryListing(
      FileDescriptor::try_open_at(AT_FDCWD, path, O_RDONLY | O_DIRECTORY).release());
}

DirectoryListing::DirectoryListing(DirectoryListing&& other) noexcept
    : listing_(std::exchange(other.listing_, nullptr)) {}

DirectoryListing::~DirectoryListing() {
  if (listing_ == nullptr) return;
  // Closing must not hide why the listing ended.
  const int error = errno;
  ::closedir(listing_);
  errno = error;
}

const char* DirectoryListing::next() noexcept {
  if (listing_ == nullptr) return nullptr;
  for (;;) {
    // readdir returns null both at the end and on an error, and only an error sets errno.
    errno = 0;
    const dirent* entry = ::readdir(listing_);
    if (entry == nullptr) return nullptr;
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      return entry->d_name;
    }
  }
}

}  // namespace runner
