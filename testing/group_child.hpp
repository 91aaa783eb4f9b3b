#pragma once

// A shell started in a process group of its own, for tests of what ends such groups: it runs
// a script that says "ready" once it has set itself up, so a test never signals too early.

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "runner/core/file_descriptor.hpp"

extern char** environ;

namespace runner::test_support {

/// A `/bin/sh -c` child leading a process group of its own. It is not waited for here: what
/// ends groups reaps it.
class GroupChild {
 public:
  /// Starts `script`; returns once the script wrote a line to its standard output.
  explicit GroupChild(const std::string& script) {
    Pipe ready = open_pipe("cannot create a pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready.write_end.get(), STDOUT_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    std::string text = script;
    char sh[] = "/bin/sh";
    char dash_c[] = "-c";
    char* argv[] = {sh, dash_c, text.data(), nullptr};
    const int failed = posix_spawn(&pid_, sh, &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start /bin/sh");
    ready.write_end = {};
    output_ = std::move(ready.read_end);
    std::string line;
    while (line.find('\n') == std::string::npos &&
           output_.read_some(line, "cannot read the child's line") > 0) {
    }
  }

  /// The child's process id, which is also its group's.
  pid_t group() const { return pid_; }

  /// What the group writes to its standard output after the ready line, up to its end.
  std::string rest_of_output() const { return output_.read_to_end("cannot read the child"); }

 private:
  pid_t pid_ = 0;
  FileDescriptor output_;
};

}  // namespace runner::test_support
