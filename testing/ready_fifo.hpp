#pragma once

// A FIFO that a child process writes a line into once it has reached a point the test waits
// for, such as a tool that has set up its signal handling. The test waits for the line with a
// time limit, so a child that never gets there fails the test instead of hanging it.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "runner/core/file_descriptor.hpp"

namespace runner::test_support {

class ReadyFifo {
 public:
  /// Makes the FIFO at `path` and opens its reading end, which stays open while the object
  /// lives: writers never block on it, however many come.
  explicit ReadyFifo(std::filesystem::path path) : path_(std::move(path)) {
    ::mkfifo(path_.c_str(), 0666);
    // The FIFO is made under the test's umask; writers that run as another user need it open.
    ::chmod(path_.c_str(), 0666);
    reader_ = FileDescriptor(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    // A writing end of its own: the FIFO never reads as ended between two writers.
    writer_ = FileDescriptor(::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  }

  const std::filesystem::path& path() const { return path_; }

  /// Waits up to `patience` for the next line; returns it without its line end, or nothing
  /// when none came in time.
  std::optional<std::string> next_line(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
      if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd readable{reader_.get(), POLLIN, 0};
      if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[256];
      const ssize_t got = reader_.read_once(chunk, sizeof chunk);
      if (got > 0) buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  std::filesystem::path path_;
  FileDescriptor reader_;
  FileDescriptor writer_;
  std::string buffer_;
};

}  // namespace runner::test_support
