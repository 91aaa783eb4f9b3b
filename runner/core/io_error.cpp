/*
 * Turns an OS error code into the texts that `IoError` carries. The constructor builds the whole
 * report once, so `what` can hand out a pointer without allocating or failing, while `describe`
 * rebuilds the part after the context on demand.
 */
#include "runner/core/io_error.hpp"

#include <cerrno>
#include <cstring>

namespace runner {
namespace {

const char* error_kind(int code) {
  switch (code) {
    case 0:
      return "other";
    case EPIPE:
      return "broken pipe";
    case ENOSPC:
      return "storage full";
    case ENOENT:
      return "not found";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EBADF:
      return "bad file descriptor";
    case EISDIR:
      return "is a directory";
    case ENOTDIR:
      return "not a directory";
    case EROFS:
      return "read-only filesystem";
    case EEXIST:
      return "already exists";
    case EINTR:
      return "interrupted";
    default:
      return "uncategorized";
  }
}

std::string describe_code(int code) {
  // Code 0 means no system error, so neither a number nor a `strerror` text follows. ENOENT (2 on
  // Linux) gives "not found (os error 2): " and the system's message.
  if (code == 0) return "other error";
  return std::string(error_kind(code)) + " (os error " + std::to_string(code) +
         "): " + std::strerror(code);
}

}  // namespace

IoError::IoError(int os_code, const std::string& context)
    : std::system_error(os_code, std::generic_category(), context),
      context_(context),
      report_(context + ": " + describe_code(os_code)) {}

std::string IoError::describe() const { return describe_code(os_code()); }

// `errno` must still hold the failed call's code here, so nothing that may change it can come in
// between.
void throw_io_error(const std::string& context) { throw IoError(errno, context); }

}  // namespace runner
