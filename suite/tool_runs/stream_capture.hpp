#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "runner/core/file_descriptor.hpp"

namespace suite {

/// One output stream of a tool run as it is read: the first `limit` bytes are kept, the rest is
/// read and counted but not kept, so the tool never waits on a full pipe and the suite never
/// holds more than the limit.
class StreamCapture {
 public:
  /// Reads `stream`, keeping at most `limit` bytes.
  StreamCapture(runner::FileDescriptor stream, std::size_t limit);

  /// The descriptor still to be read; -1 once the stream has ended.
  int fd() const { return stream_.get(); }
  /// Whether the stream has not ended yet.
  bool is_open() const { return stream_.is_open(); }

  /// One read of what the stream holds. At its end, or on a read error, the stream is closed;
  /// after a read error it counts as empty. Throws std::bad_alloc when the kept bytes cannot
  /// grow.
  void read_available();

  /// The bytes kept.
  const std::string& bytes() const { return kept_; }
  /// The bytes kept, handed over.
  std::string take_bytes() { return std::move(kept_); }
  /// How many bytes were read beyond the limit and not kept.
  std::size_t dropped() const { return dropped_; }
  /// Gives back the memory of the kept bytes, as after an allocation failure.
  void forget_bytes();

 private:
  runner::FileDescriptor stream_;
  std::size_t limit_;
  std::string kept_;
  std::size_t dropped_ = 0;
  /// Where bytes beyond the limit are read into; made when the limit is first reached.
  std::unique_ptr<char[]> discard_;
};

}  // namespace suite
