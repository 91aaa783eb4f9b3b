#pragma once

#include <sys/types.h>

namespace runner {

/// Gives the owner of the file open at `fd` the `access` bits it lacks (a umask or a tool may
/// have taken them away), keeping every other bit; nothing happens when it has them, or when
/// the file cannot be asked or changed.
void grant_owner_access(int fd, mode_t access) noexcept;

}  // namespace runner
