#include "suite/tool_runs/stream_capture.hpp"

#include <algorithm>

namespace suite {
namespace {

// As much as a pipe holds by default: one read empties it.
constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

StreamCapture::StreamCapture(runner::FileDescriptor stream, std::size_t limit)
    : stream_(std::move(stream)), limit_(limit) {}

void StreamCapture::read_available() {
  if (!stream_.is_open()) return;
  ssize_t got = 0;
  if (kept_.size() < limit_) {
    const std::size_t kept = kept_.size();
    const std::size_t room = std::min(kChunk, limit_ - kept);
    // Grown by doubling as usual, but never past the limit: the limit bounds the memory too.
    if (kept + room > kept_.capacity()) {
      kept_.reserve(std::min(limit_, std::max(kept_.capacity() * 2, kept + room)));
    }
    kept_.resize(kept + room);
    got = stream_.read_once(kept_.data() + kept, room);
    kept_.resize(kept + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  } else {
    if (!discard_) discard_ = std::make_unique<char[]>(kChunk);
    got = stream_.read_once(discard_.get(), kChunk);
    if (got > 0) dropped_ += static_cast<std::size_t>(got);
  }
  if (got > 0) return;
  // A stream that cannot be read counts as empty; the run itself goes on.
  if (got < 0) forget_bytes();
  stream_ = {};
}

void StreamCapture::forget_bytes() {
  std::string().swap(kept_);
  dropped_ = 0;
}

}  // namespace suite
