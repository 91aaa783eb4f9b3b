#include "suite/tool_runs/stream_capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace suite {
namespace {

struct Capture {
  std::size_t written;
  std::size_t limit;
  std::size_t kept;
};

/// Writes `bytes` bytes into a pipe from a thread of its own and reads the other end through a
/// capture with `limit`, until the end.
StreamCapture captured(std::size_t bytes, std::size_t limit) {
  runner::Pipe pipe = runner::open_pipe("cannot create a pipe");
  std::thread writer([&pipe, bytes] {
    pipe.write_end.write_all(std::string(bytes, 'x'), "cannot write");
    pipe.write_end = {};
  });
  StreamCapture capture(std::move(pipe.read_end), limit);
  while (capture.is_open()) capture.read_available();
  writer.join();
  return capture;
}

// Far more than a pipe holds, so a capture that stopped reading at its limit would leave the
// writer blocked for ever.
TEST(StreamCapture, KeepsUpToTheLimitAndCountsWhatItReadsBeyond) {
  const Capture table[] = {
      {0, 10, 0},
      {10, 10, 10},
      {11, 10, 10},
      {5'000'000, 1000, 1000},
      {5'000'000, 100'000'000, 5'000'000},
  };
  for (const Capture& row : table) {
    SCOPED_TRACE(std::to_string(row.written) + " bytes, limit " + std::to_string(row.limit));
    StreamCapture capture = captured(row.written, row.limit);
    EXPECT_EQ(capture.bytes(), std::string(row.kept, 'x'));
    EXPECT_EQ(capture.dropped(), row.written - row.kept);
    EXPECT_EQ(capture.fd(), -1);
  }
}

TEST(StreamCapture, ForgettingGivesTheBytesBack) {
  StreamCapture capture = captured(100, 50);
  capture.forget_bytes();
  EXPECT_EQ(capture.bytes(), "");
  EXPECT_EQ(capture.dropped(), 0U);
}

}  // namespace
}  // namespace suite
