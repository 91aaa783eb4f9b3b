#include "suite/tool_runs/tool_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <vector>

#include "runner/containment/awaited_children.hpp"
#include "runner/containment/containment_ledger.hpp"
#include "runner/containment/process_groups.hpp"
#include "runner/core/environment.hpp"
#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/text.hpp"
#include "suite/settings/suite_settings.hpp"
#include "suite/tool_runs/quoted_output.hpp"
#include "suite/tool_runs/stream_capture.hpp"

namespace suite {
namespace {

using runner::FileDescriptor;
using runner::Pipe;

// Close-on-exec on both ends, so that a child started by another case at the same moment
// never inherits this run's pipes and holds them open.
Pipe make_pipe() { return runner::open_pipe("cannot create a pipe"); }

/// The tools' environment of the suite's settings without `command`'s removals, with its
/// additions replacing same-named variables.
std::vector<std::string> child_environment(const ToolCommand& command) {
  std::set<std::string> dropped(command.removed_env.begin(), command.removed_env.end());
  for (const auto& [name, value] : command.env) dropped.insert(name);
  std::vector<std::string> entries;
  if (command.inherit_environment) {
    const std::optional<std::vector<std::string>>& given = suite_settings().tool_environment;
    for (const std::string& text : given ? *given : runner::process_environment_entries()) {
      if (!dropped.contains(text.substr(0, text.find('=')))) entries.push_back(text);
    }
  }
  for (const auto& [name, value] : command.env) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string os_error(int code, const std::string& context) {
  return context + ": " + std::strerror(code);
}

/// Spawn attributes for a child that leads a process group of its own, with the signal mask
/// and dispositions a program expects at its start, whatever the suite has blocked or ignored.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attr_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    sigset_t every;
    sigfillset(&every);
    posix_spawnattr_setsigdefault(&attr_, &every);
    posix_spawnattr_setpgroup(&attr_, 0);
    posix_spawnattr_setflags(
        &attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

/// File actions that put the three pipe ends in place of the child's standard streams, the
/// feed's read end, when there is one, on its descriptor, and the child in its directory.
class StreamActions {
 public:
  StreamActions(int in, int out, int err, int feed, int feed_fd,
                const std::filesystem::path& directory) {
    posix_spawn_file_actions_init(&actions_);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions_, directory.c_str());
    posix_spawn_file_actions_adddup2(&actions_, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, err, STDERR_FILENO);
    if (feed >= 0) posix_spawn_file_actions_adddup2(&actions_, feed, feed_fd);
  }
  ~StreamActions() { posix_spawn_file_actions_destroy(&actions_); }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

/// A descriptor that turns readable when process `pid` ends; not open where the system has none.
FileDescriptor process_descriptor(pid_t pid) {
  // Called directly: this C library's header declares no wrapper of its own.
  return FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

/// The child's pid, marked as awaited by this thread, or the launch error.
struct Started {
  pid_t pid = 0;
  std::optional<LaunchError> error;
  std::unique_ptr<runner::AwaitedChild> awaited;
};

Started start(const ToolCommand& command, const Pipe& in, const Pipe& out, const Pipe& err,
              const Pipe& feed) {
  std::vector<std::string> arg_texts{command.program.native()};
  arg_texts.insert(arg_texts.end(), command.args.begin(), command.args.end());
  std::vector<std::string> env_texts = child_environment(command);
  std::vector<char*> argv = c_strings(arg_texts);
  std::vector<char*> envp = c_strings(env_texts);

  // Admitted before it starts: the run's end waits for the group to be registered, and an
  // interrupted run starts no more tools.
  std::optional<runner::ContainmentLedger::Lease> lease =
      runner::containment_ledger().admit_group();
  if (!lease) {
    return {0,
            LaunchError{"cannot start " + command.program.string() + ": the run was interrupted"},
            nullptr};
  }
  const StreamActions actions(in.read_end.get(), out.write_end.get(), err.write_end.get(),
                              feed.read_end.get(), command.feed_fd, command.working_directory);
  const SpawnAttributes attributes;
  const auto spawn = command.search_path ? posix_spawnp : posix_spawn;
  pid_t pid = 0;
  const int failed = spawn(&pid, command.program.c_str(), actions.get(), attributes.get(),
                           argv.data(), envp.data());
  if (failed != 0)
    return {0, LaunchError{os_error(failed, "cannot start " + command.program.string())}, nullptr};
  // Marked while the lease still holds the run's end back, so that no sweep of the end
  // reaps the tool under this thread.
  auto awaited = std::make_unique<runner::AwaitedChild>(pid);
  lease->add_group(pid);
  return {pid, std::nullopt, std::move(awaited)};
}

using Clock = std::chrono::steady_clock;

/// How waiting for a started tool ended.
enum class Waited { Finished, TimedOut, StoppedWaiting, OutputCut };

/// The bytes a tool reads on a descriptor of its own, written as it takes them, never blocking
/// the thread that also reads its output.
class FeedWriter {
 public:
  FeedWriter() = default;
  FeedWriter(FileDescriptor pipe, std::string bytes)
      : pipe_(std::move(pipe)), bytes_(std::move(bytes)) {
    if (!pipe_.is_open()) return;
    ::fcntl(pipe_.get(), F_SETFL, ::fcntl(pipe_.get(), F_GETFL) | O_NONBLOCK);
    if (bytes_.empty()) pipe_ = {};
  }

  /// The descriptor to wait on for room; -1 once everything is written or the reader is gone.
  int fd() const { return pipe_.get(); }

  /// Writes what the pipe takes now; closes it once all is written, so the tool reads its end,
  /// or once the tool can take no more.
  void write_available() {
    while (pipe_.is_open() && written_ < bytes_.size()) {
      const ssize_t wrote = pipe_.write_once(bytes_.data() + written_, bytes_.size() - written_);
      if (wrote < 0) {
        if (errno == EAGAIN) return;
        break;
      }
      written_ += static_cast<std::size_t>(wrote);
    }
    pipe_ = {};
  }

 private:
  FileDescriptor pipe_;
  std::string bytes_;
  std::size_t written_ = 0;
};

/// A started tool: its two streams read at once, and its end awaited, on the calling thread.
class RunningTool {
 public:
  RunningTool(pid_t pid, std::unique_ptr<runner::AwaitedChild> awaited, FileDescriptor out,
              FileDescriptor err, std::size_t limit, FeedWriter feed, bool stop_at_limit)
      : pid_(pid),
        awaited_(std::move(awaited)),
        exit_watch_(process_descriptor(pid)),
        out_(std::move(out), limit),
        err_(std::move(err), limit),
        feed_(std::move(feed)),
        stop_at_limit_(stop_at_limit) {}

  /// Reads both streams and reaps the tool, until both are done, `deadline` passes or the run
  /// says to stop.
  Waited wait(std::optional<Clock::time_point> deadline) {
    const int stop_waiting = runner::containment_ledger().stop_waiting_fd();
    while (out_.is_open() || err_.is_open() || !reaped_) {
      pollfd watched[] = {{out_.fd(), POLLIN, 0},
                          {err_.fd(), POLLIN, 0},
                          {reaped_ ? -1 : exit_watch_.get(), POLLIN, 0},
                          {stop_waiting, POLLIN, 0},
                          {feed_.fd(), POLLOUT, 0}};
      const int ready = ::poll(watched, 5, poll_timeout(deadline));
      if (ready < 0 && errno != EINTR) throw_poll_error();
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

  /// Ends the tool's group and reaps the tool, for a run that is given up.
  void end_group() {
    const pid_t groups[] = {pid_};
    runner::end_groups(groups, SIGTERM, runner::containment_ledger().grace());
    if (!reaped_) ::waitpid(pid_, &wait_status_, WNOHANG);
    reaped_ = true;
  }

  ToolOutput output() {
    ToolOutput output;
    output.wait_status = wait_status_;
    output.stdout_bytes = out_.take_bytes();
    output.stderr_bytes = err_.take_bytes();
    output.stdout_dropped = out_.dropped();
    output.stderr_dropped = err_.dropped();
    return output;
  }

  /// Gives back the memory of both streams.
  void forget_output() {
    out_.forget_bytes();
    err_.forget_bytes();
  }

  pid_t pid() const { return pid_; }

  /// The output the tool wrote until now, for a run given up.
  const StreamCapture& out() const { return out_; }
  const StreamCapture& err() const { return err_; }

 private:
  bool finished() const { return !out_.is_open() && !err_.is_open() && reaped_; }

  // Milliseconds until the deadline, rounded up; without a process descriptor the end of a tool
  // whose streams are closed is looked for now and then, while with one poll wakes for it.
  int poll_timeout(std::optional<Clock::time_point> deadline) const {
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

  void try_reap() {
    if (reaped_) return;
    const pid_t waited = ::waitpid(pid_, &wait_status_, WNOHANG);
    if (waited == pid_) {
      reaped_ = true;
    } else if (waited < 0 && errno != EINTR) {
      throw_wait_error(errno);
    }
  }

  [[noreturn]] static void throw_poll_error() { throw runner::IoError(errno, "cannot poll for"); }
  [[noreturn]] static void throw_wait_error(int code) {
    throw runner::IoError(code, "cannot wait for");
  }

  pid_t pid_;
  std::unique_ptr<runner::AwaitedChild> awaited_;
  FileDescriptor exit_watch_;
  StreamCapture out_;
  StreamCapture err_;
  FeedWriter feed_;
  bool stop_at_limit_;
  int wait_status_ = 0;
  bool reaped_ = false;
};

std::string stream_until_now(std::string_view name, const StreamCapture& stream) {
  std::string text = "\n" + std::string(name) + " until then: " + quoted_text(stream.bytes());
  if (stream.dropped() > 0) {
    text += "\n(" + std::to_string(stream.dropped()) + " more bytes were not kept)";
  }
  return text;
}

/// What stops a case whose tool ran out of time: the command, the time it had, and what it
/// wrote meanwhile.
std::string timeout_description(const ToolCommand& command, std::chrono::milliseconds timeout,
                                const RunningTool& tool) {
  return command_text(command) + " timed out after " + duration_text(timeout) + " and was stopped" +
         stream_until_now("standard output", tool.out()) +
         stream_until_now("standard error", tool.err());
}

RunResult finish(RunningTool& tool, const ToolCommand& command) {
  const std::optional<std::chrono::milliseconds> timeout = suite_settings().tool_timeout;
  std::optional<Clock::time_point> deadline;
  if (timeout) deadline = Clock::now() + *timeout;
  try {
    switch (tool.wait(deadline)) {
      case Waited::Finished:
        break;
      case Waited::TimedOut: {
        tool.end_group();
        std::string description = timeout_description(command, *timeout, tool);
        return LaunchError{std::move(description),
                           TimedOutRun{duration_text(*timeout), tool.output()}};
      }
      case Waited::StoppedWaiting:
        tool.end_group();
        return LaunchError{"stopped waiting for " + command.program.string() +
                           ": the run was interrupted"};
      case Waited::OutputCut:
        // What it would write beyond the limit is refused unread; its group goes at once.
        tool.end_group();
        break;
    }
  } catch (const std::bad_alloc&) {
    // The kept output goes first, so that what follows has memory to work with.
    tool.forget_output();
    tool.end_group();
    return LaunchError{"cannot keep the output of " + command.program.string() + ": out of memory"};
  } catch (const runner::IoError& error) {
    tool.end_group();
    return LaunchError{os_error(error.os_code(), error.context() + " " + command.program.string())};
  }
  runner::containment_ledger().forget_group_if_gone(tool.pid());
  ToolOutput output = tool.output();
  // Asked once the tool has ended: a signal sent before then reached it, or may have.
  output.runner_signal = runner::containment_ledger().signal_sent();
  return output;
}

}  // namespace

RunResult run(const ToolCommand& command) {
  Pipe in, out, err, feed;
  try {
    in = make_pipe();
    out = make_pipe();
    err = make_pipe();
    if (command.feed_fd > STDERR_FILENO) feed = make_pipe();
  } catch (const runner::IoError& error) {
    return LaunchError{os_error(error.os_code(), error.context())};
  }
  Started started = start(command, in, out, err, feed);
  if (started.error) return *started.error;
  // The child holds its own copies now; closing ours lets the streams end with the child, and
  // closing the input at once gives the tool end of input.
  in = {};
  out.write_end = {};
  err.write_end = {};
  feed.read_end = {};
  RunningTool tool(started.pid, std::move(started.awaited), std::move(out.read_end),
                   std::move(err.read_end), suite_settings().tool_output_limit,
                   FeedWriter(std::move(feed.write_end), command.feed),
                   command.stop_at_output_limit);
  return finish(tool, command);
}

std::string duration_text(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
  return std::to_string(duration.count()) + " ms";
}

std::int32_t exit_code(const ToolOutput& output) {
  if (!WIFEXITED(output.wait_status)) return -1;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(WEXITSTATUS(output.wait_status)));
}

}  // namespace suite
