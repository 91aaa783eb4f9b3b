/*
 * Adds missing permission bits to an open file, without reporting failures.
 */
#include "runner/core/owner_access.hpp"

#include <sys/stat.h>

namespace runner {

void grant_owner_access(int fd, mode_t access) noexcept {
  struct stat info {};
  if (fstat(fd, &info) == 0 && (info.st_mode & access) != access) {
    // `st_mode` also holds the file type; the mask keeps just the permission and set-id/sticky
    // bits.
    fchmod(fd, (info.st_mode & 07777) | access);
  }
}

}  // namespace runner
