#include "tests/golden_tarv/tool_run.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"

extern char** environ;

namespace suite {
namespace {

using runner::FileDescriptor;
using runner::Pipe;

// Close-on-exec on both ends, so that a child started by another case at the same moment
// never inherits this run's pipes and holds them open.
Pipe make_pipe() { return runner::open_pipe("cannot create a pipe"); }

/// The suite's environment with `command`'s additions replacing same-named variables.
std::vector<std::string> child_environment(const ToolCommand& command) {
  std::set<std::string> replaced;
  for (const auto& [name, value] : command.env) replaced.insert(name);
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (!replaced.contains(std::string(text.substr(0, text.find('='))))) entries.emplace_back(text);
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

/// Reads `fd` to its end; a read error leaves the stream counted as empty.
void drain(FileDescriptor fd, std::string& bytes) {
  try {
    bytes = fd.read_to_end("cannot read the tool's output");
  } catch (const runner::IoError&) {
    bytes.clear();
  }
}

int wait_for(pid_t pid, int& status) {
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) return 0;
    if (errno != EINTR) return errno;
  }
}

std::string os_error(int code, const std::string& context) {
  return context + ": " + std::strerror(code);
}

/// Spawn attributes that give the child default signal handling whatever the suite set up.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attr_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

/// File actions that put the three pipe ends in place of the child's standard streams.
class StreamActions {
 public:
  StreamActions(int in, int out, int err) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_adddup2(&actions_, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, err, STDERR_FILENO);
  }
  ~StreamActions() { posix_spawn_file_actions_destroy(&actions_); }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

RunResult run(const ToolCommand& command) {
  Pipe in, out, err;
  try {
    in = make_pipe();
    out = make_pipe();
    err = make_pipe();
  } catch (const runner::IoError& error) {
    return LaunchError{os_error(error.os_code(), error.context())};
  }

  std::vector<std::string> arg_texts{command.program.native()};
  arg_texts.insert(arg_texts.end(), command.args.begin(), command.args.end());
  std::vector<std::string> env_texts = child_environment(command);
  std::vector<char*> argv = c_strings(arg_texts);
  std::vector<char*> envp = c_strings(env_texts);

  pid_t pid = 0;
  {
    const StreamActions actions(in.read_end.get(), out.write_end.get(), err.write_end.get());
    const SpawnAttributes attributes;
    const auto spawn = command.search_path ? posix_spawnp : posix_spawn;
    const int failed = spawn(&pid, command.program.c_str(), actions.get(), attributes.get(),
                             argv.data(), envp.data());
    if (failed != 0)
      return LaunchError{os_error(failed, "cannot start " + command.program.string())};
  }
  // The child holds its own copies now; closing ours lets the streams end with the child, and
  // closing the input at once gives the tool end of input.
  in = {};
  out.write_end = {};
  err.write_end = {};

  ToolOutput output;
  try {
    std::thread out_reader(drain, std::move(out.read_end), std::ref(output.stdout_bytes));
    try {
      std::thread err_reader(drain, std::move(err.read_end), std::ref(output.stderr_bytes));
      err_reader.join();
    } catch (const std::system_error&) {
      out_reader.join();
      throw;
    }
    out_reader.join();
  } catch (const std::system_error& error) {
    // No reader could be started: the read ends are closed, so the child sees a broken pipe
    // if it writes, and is reaped here rather than left behind.
    int ignored = 0;
    wait_for(pid, ignored);
    return LaunchError{std::string("cannot start a reader thread: ") + error.what()};
  }

  if (const int failed = wait_for(pid, output.wait_status); failed != 0) {
    return LaunchError{os_error(failed, "cannot wait for " + command.program.string())};
  }
  return output;
}

std::int32_t exit_code(const ToolOutput& output) {
  if (!WIFEXITED(output.wait_status)) return -1;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(WEXITSTATUS(output.wait_status)));
}

}  // namespace suite
