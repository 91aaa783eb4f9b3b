#include "suite/tool_runs/running_tool.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <utility>

#include "runner/containment/containment_ledger.hpp"
#include "runner/containment/process_groups.hpp"
#include "runner/core/io_error.hpp"

namespace suite {
namespace {

/// A descriptor that turns readable when process `pid` ends; not open where the system has none.
runner::FileDescriptor process_descriptor(pid_t pid) {
  // Called directly: this C library's header declares no wrapper of its own.
  return runner::FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

}  // namespace

RunningTool::RunningTool(pid_t pid, std::string program,
                         std::unique_ptr<runner::AwaitedChild> awaited, runner::FileDescriptor out,
                         runner::FileDescriptor err, std::size_t limit, FeedWriter feed,
                         bool stop_at_limit)
    : pid_(pid),
      program_(std::move(program)),
      awaited_(std::move(awaited)),
      exit_watch_(process_descriptor(pid)),
      out_(std::move(out), limit),
      err_(std::move(err), limit),
      feed_(std::move(feed)),
      stop_at_limit_(stop_at_limit) {}

Waited RunningTool::wait(std::optional<Clock::time_point> deadline) {
  const int stop_waiting = runner::containment_ledger().stop_waiting_fd();
  while (out_.is_open() || err_.is_open() || !reaped_) {
    pollfd watched[] = {{out_.fd(), POLLIN, 0},
                        {err_.fd(), POLLIN, 0},
                        {reaped_ ? -1 : exit_watch_.get(), POLLIN, 0},
                        {stop_waiting, POLLIN, 0},
                        {feed_.fd(), POLLOUT, 0}};
    const int ready = ::poll(watched, 5, poll_timeout(deadline));
    if (ready < 0 && errno != EINTR) throw runner::IoError(errno, "cannot poll for " + program_);
    if (ready > 0) {
      if (watched[0].revents != 0) out_.read_available();
      if (watched[1].revents != 0) err_.read_available();
      if (watched[3].revents != 0) return Waited::StoppedWaiting;
      if (watched[4].revents != 0) feed_.write_available();
    }
    if (stop_at_limit_ && (out_.dropped() > 0 || err_.dropped() > 0)) return Waited::OutputCut;
    // With a process descriptor the tool is looked for only once it has ended; without one,
    // at every wake.
    if (ready <= 0 || watched[2].revents != 0 || !exit_watch_.is_open()) try_reap();
    if (deadline && Clock::now() >= *deadline && !finished()) return Waited::TimedOut;
  }
  return Waited::Finished;
}

void RunningTool::end_group() {
  const pid_t groups[] = {pid_};
  runner::end_groups(groups, SIGTERM, runner::containment_ledger().grace());
  if (!reaped_) ::waitpid(pid_, &wait_status_, WNOHANG);
  reaped_ = true;
}

ToolOutput RunningTool::output() {
  ToolOutput output;
  output.wait_status = wait_status_;
  output.stdout_bytes = out_.take_bytes();
  output.stderr_bytes = err_.take_bytes();
  output.stdout_dropped = out_.dropped();
  output.stderr_dropped = err_.dropped();
  return output;
}

void RunningTool::forget_output() {
  out_.forget_bytes();
  err_.forget_bytes();
}

// Milliseconds until the deadline, rounded up; without a process descriptor the end of a tool
// whose streams are closed is looked for now and then, while with one poll wakes for it.
int RunningTool::poll_timeout(std::optional<Clock::time_point> deadline) const {
  constexpr int kCheckEveryMs = 10;
  int timeout = -1;
  if (deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
  }
  const bool streams_done = !out_.is_open() && !err_.is_open();
  if (!exit_watch_.is_open() && !reaped_ && streams_done) {
    timeout = timeout < 0 ? kCheckEveryMs : std::min(timeout, kCheckEveryMs);
  }
  return timeout;
}

void RunningTool::try_reap() {
  if (reaped_) return;
  const pid_t waited = ::waitpid(pid_, &wait_status_, WNOHANG);
  if (waited == pid_) {
    reaped_ = true;
  } else if (waited < 0 && errno != EINTR) {
    throw runner::IoError(errno, "cannot wait for " + program_);
  }
}

}  // namespace suite
