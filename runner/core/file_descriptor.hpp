#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace runner {

/// An open file descriptor that the object owns: closed when the object goes, moved but never
/// copied. Failed operations throw `IoError` with the context the caller names.
class FileDescriptor {
 public:
  /// Holds no descriptor.
  FileDescriptor() noexcept = default;
  /// Takes over `fd` (-1: none), which the object then closes.
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  /// Takes over `other`'s descriptor, leaving `other` empty.
  FileDescriptor(FileDescriptor&& other) noexcept;
  /// Closes the held descriptor, then takes over `other`'s.
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  /// Closes the descriptor; a failure to close goes unnoticed (use `close` to hear of it).
  ~FileDescriptor();

  /// Opens `path` close-on-exec with `flags`, and `mode` for a file it creates.
  static FileDescriptor open(const char* path, int flags, mode_t mode, std::string_view context);
  /// Takes over `fd`, what a call that makes a descriptor (eventfd, signalfd) answered; throws
  /// `IoError` for errno with `context` when the call failed.
  static FileDescriptor from_result(int fd, std::string_view context);
  /// Opens `path` relative to the directory open at `dir` (`AT_FDCWD`: the current one)
  /// close-on-exec, retrying interrupted opens; holds no descriptor when it cannot, with errno
  /// telling why. For callers to whom a failure is an answer, not an error.
  static FileDescriptor try_open_at(int dir, const char* path, int flags) noexcept;

  /// The descriptor's number, -1 when there is none.
  int get() const noexcept { return fd_; }
  /// Whether the object holds a descriptor.
  bool is_open() const noexcept { return fd_ >= 0; }
  /// Hands the descriptor to the caller without closing it; the object is left empty.
  int release() noexcept;
  /// Closes the descriptor now and reports the system's failure to, such as a write that could
  /// not be finished; the object is left empty either way.
  void close(std::string_view context);

  /// One read(2) of at most `size` bytes into `into`, retried when interrupted: the number read,
  /// 0 at the end of the file, -1 with errno set when it failed. Allocates nothing.
  ssize_t read_once(void* into, std::size_t size) const noexcept;
  /// One write(2) of at most `size` bytes, retried when interrupted: the number written, -1
  /// with errno set when it failed. Allocates nothing.
  ssize_t write_once(const void* bytes, std::size_t size) const noexcept;
  /// `write_all` on this descriptor.
  void write_all(std::string_view bytes, std::string_view context) const;
  /// Appends what one read gives (a chunk at most) to `bytes`, retrying interrupted reads;
  /// returns the number of bytes read, 0 at the end of the file.
  std::size_t read_some(std::string& bytes, std::string_view context) const;
  /// Everything up to the end of the file.
  std::string read_to_end(std::string_view context) const;

 private:
  int fd_ = -1;
};

/// Both ends of a pipe.
struct Pipe {
  FileDescriptor read_end;
  FileDescriptor write_end;
};

/// A new pipe, both ends close-on-exec.
Pipe open_pipe(std::string_view context);

/// Writes all of `bytes` to `fd`, retrying interrupted and partial writes. For descriptors the
/// caller does not own (standard output and error); the descriptor stays open.
void write_all(int fd, std::string_view bytes, std::string_view context);

}  // namespace runner
