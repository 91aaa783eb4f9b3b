#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "runner/containment/awaited_children.hpp"
#include "runner/core/file_descriptor.hpp"
#include "suite/tool_runs/feed_writer.hpp"
#include "suite/tool_runs/stream_capture.hpp"
#include "suite/tool_runs/tool_run.hpp"

namespace suite {

/// How waiting for a started tool ended.
enum class Waited { Finished, TimedOut, StoppedWaiting, OutputCut };

/// A started tool: its two streams read at once, and its end awaited, on the calling thread.
class RunningTool {
 public:
  using Clock = std::chrono::steady_clock;

  /// The tool `pid` that runs `program`, marked as awaited by `awaited`, whose streams `out` and
  /// `err` keep at most `limit` bytes each; `feed` writes its feed. With `stop_at_limit`, the
  /// wait ends as soon as either stream passes the limit.
  RunningTool(pid_t pid, std::string program, std::unique_ptr<runner::AwaitedChild> awaited,
              runner::FileDescriptor out, runner::FileDescriptor err, std::size_t limit,
              FeedWriter feed, bool stop_at_limit);

  /// Reads both streams and reaps the tool, until both are done, `deadline` passes or the run
  /// says to stop. A failed poll or wait throws `runner::IoError` naming the program, a stream
  /// that cannot grow `std::bad_alloc`.
  Waited wait(std::optional<Clock::time_point> deadline);

  /// Ends the tool's group and reaps the tool, for a run that is given up.
  void end_group();

  /// The wait status and what was kept of each stream; the kept bytes move out.
  ToolOutput output();

  /// Gives back the memory of both streams.
  void forget_output();

  pid_t pid() const { return pid_; }

  /// The output the tool wrote until now, for a run given up.
  const StreamCapture& out() const { return out_; }
  const StreamCapture& err() const { return err_; }

 private:
  bool finished() const { return !out_.is_open() && !err_.is_open() && reaped_; }
  int poll_timeout(std::optional<Clock::time_point> deadline) const;
  void try_reap();

  pid_t pid_;
  std::string program_;
  std::unique_ptr<runner::AwaitedChild> awaited_;
  runner::FileDescriptor exit_watch_;
  StreamCapture out_;
  StreamCapture err_;
  FeedWriter feed_;
  bool stop_at_limit_;
  int wait_status_ = 0;
  bool reaped_ = false;
};

}  // namespace suite
