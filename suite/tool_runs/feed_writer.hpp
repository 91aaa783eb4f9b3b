#pragma once

#include <cstddef>
#include <string>

#include "runner/core/file_descriptor.hpp"

namespace suite {

/// The bytes a tool reads on a descriptor of its own, written as it takes them, never blocking
/// the thread that also reads its output.
class FeedWriter {
 public:
  /// Nothing to feed.
  FeedWriter() = default;
  /// Feeds `bytes` into `pipe`, which is made non-blocking; closed at once when there are none.
  FeedWriter(runner::FileDescriptor pipe, std::string bytes);

  /// The descriptor to wait on for room; -1 once everything is written or the reader is gone.
  int fd() const { return pipe_.get(); }

  /// Writes what the pipe takes now; closes it once all is written, so the tool reads its end,
  /// or once the tool can take no more.
  void write_available();

 private:
  runner::FileDescriptor pipe_;
  std::string bytes_;
  std::size_t written_ = 0;
};

}  // namespace suite
