#include "suite/tool_runs/tool_start.hpp"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <vector>

#include "runner/containment/containment_ledger.hpp"
#include "runner/core/environment.hpp"
#include "runner/core/io_error.hpp"
#include "suite/settings/suite_settings.hpp"

namespace suite {
namespace {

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

}  // namespace

StartedTool start_tool(const ToolCommand& command, const ToolPipes& pipes) {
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
  const StreamActions actions(pipes.in.read_end.get(), pipes.out.write_end.get(),
                              pipes.err.write_end.get(), pipes.feed.read_end.get(), command.feed_fd,
                              command.working_directory);
  const SpawnAttributes attributes;
  const auto spawn = command.search_path ? posix_spawnp : posix_spawn;
  pid_t pid = 0;
  const int failed = spawn(&pid, command.program.c_str(), actions.get(), attributes.get(),
                           argv.data(), envp.data());
  if (failed != 0) {
    const runner::IoError error(failed, "cannot start " + command.program.string());
    return {0, LaunchError{error.plain()}, nullptr};
  }
  // Marked while the lease still holds the run's end back, so that no sweep of the end
  // reaps the tool under this thread.
  auto awaited = std::make_unique<runner::AwaitedChild>(pid);
  lease->add_group(pid);
  return {pid, std::nullopt, std::move(awaited)};
}

}  // namespace suite
