#include "runner/core/file_descriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "runner/core/io_error.hpp"

namespace runner {
namespace {

// Large enough that a tool's whole output usually arrives in one or two reads; it lives in the
// string being filled, never on the stack, so that threads with small stacks can read too.
constexpr std::size_t kReadChunk = 64 * 1024;

[[noreturn]] void throw_os_error(int code, std::string_view context) {
  throw IoError(code, std::string(context));
}

}  // namespace

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor FileDescriptor::open(const char* path, int flags, mode_t mode,
                                    std::string_view context) {
  for (;;) {
    const int fd = ::open(path, flags | O_CLOEXEC, mode);
    if (fd >= 0) return FileDescriptor(fd);
    if (errno != EINTR) throw_os_error(errno, context);
  }
}

FileDescriptor FileDescriptor::from_result(int fd, std::string_view context) {
  if (fd < 0) throw_os_error(errno, context);
  return FileDescriptor(fd);
}

FileDescriptor FileDescriptor::try_open_at(int dir, const char* path, int flags) noexcept {
  for (;;) {
    const int fd = ::openat(dir, path, flags | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return FileDescriptor(fd);
  }
}

int FileDescriptor::release() noexcept { return std::exchange(fd_, -1); }

void FileDescriptor::close(std::string_view context) {
  if (fd_ < 0) return;
  // Never retried: on Linux the descriptor is gone even when close reports an interruption, and
  // its number may already belong to a file another thread opened.
  if (::close(release()) != 0) throw_os_error(errno, context);
}

ssize_t FileDescriptor::read_once(void* into, std::size_t size) const noexcept {
  for (;;) {
    const ssize_t got = ::read(fd_, into, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

ssize_t FileDescriptor::write_once(const void* bytes, std::size_t size) const noexcept {
  for (;;) {
    const ssize_t written = ::write(fd_, bytes, size);
    if (written >= 0 || errno != EINTR) return written;
  }
}

void FileDescriptor::write_all(std::string_view bytes, std::string_view context) const {
  runner::write_all(fd_, bytes, context);
}

std::size_t FileDescriptor::read_some(std::string& bytes, std::string_view context) const {
  const std::size_t kept = bytes.size();
  bytes.resize(kept + kReadChunk);
  const ssize_t got = read_once(bytes.data() + kept, kReadChunk);
  if (got >= 0) {
    bytes.resize(kept + static_cast<std::size_t>(got));
    return static_cast<std::size_t>(got);
  }
  const int error = errno;
  bytes.resize(kept);
  throw_os_error(error, context);
}

std::string FileDescriptor::read_to_end(std::string_view context) const {
  std::string bytes;
  while (read_some(bytes, context) > 0) {
  }
  return bytes;
}

Pipe open_pipe(std::string_view context) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw_os_error(errno, context);
  return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

void write_all(int fd, std::string_view bytes, std::string_view context) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw_os_error(errno, context);
    }
    // Nothing written and no error: retrying would spin, so it counts as a failure of its own.
    if (written == 0) throw_os_error(0, context);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace runner
