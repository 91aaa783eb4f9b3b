/*
 * Feeds bytes into a non-blocking pipe piece by piece, each call going on from written_; closing
 * the pipe ends the feed.
 */
#include "suite/tool_runs/feed_writer.hpp"

#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <utility>

namespace suite {

FeedWriter::FeedWriter(runner::FileDescriptor pipe, std::string bytes)
    : pipe_(std::move(pipe)), bytes_(std::move(bytes)) {
  if (!pipe_.is_open()) return;
  ::fcntl(pipe_.get(), F_SETFL, ::fcntl(pipe_.get(), F_GETFL) | O_NONBLOCK);
  if (bytes_.empty()) pipe_ = {};
}

void FeedWriter::write_available() {
  while (pipe_.is_open() && written_ < bytes_.size()) {
    const ssize_t wrote = pipe_.write_once(bytes_.data() + written_, bytes_.size() - written_);
    if (wrote < 0) {
      // The pipe is full: it stays open for the next call, while another error leaves the loop and
      // closes it.
      if (errno == EAGAIN) return;
      break;
    }
    written_ += static_cast<std::size_t>(wrote);
  }
  pipe_ = {};
}

}  // namespace suite
