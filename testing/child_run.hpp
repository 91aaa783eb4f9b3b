#pragma once

// Runs a built executable as a child under conditions the test fixes completely: its whole
// environment, its current directory and what its standard output is. Shared by the runner's
// and the suite's end-to-end tests.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "testing/files.hpp"
#include "testing/scratch_dir.hpp"

namespace runner::test_support {

/// What the child's standard output is.
enum class StdoutMode {
  File,                      // a file, read back into `Finished::out`
  Pipe,                      // a pipe, read to its end into `Finished::out`
  Closed,                    // no descriptor 1 at all
  DevFull,                   // /dev/full: every write fails for want of space
  PipeWithoutReader,         // a pipe whose reading end is closed before the child starts
  PipeClosedAfterFirstLine,  // a pipe read up to the first line end, then closed (`| head -1`)
};

/// How the child is started.
struct ChildSetup {
  std::vector<std::string> args;
  /// The child's entire environment; nothing of the test's own is inherited.
  std::map<std::string, std::string> env;
  /// The child's current directory; empty keeps the test's.
  std::filesystem::path cwd;
  StdoutMode stdout_mode = StdoutMode::File;
  /// For PipeClosedAfterFirstLine: called once the reader has closed its end.
  std::function<void()> after_close;
  /// Drops the child to this user (and its group) before it starts the program.
  std::optional<uid_t> run_as;
  /// Resource limits (resource, soft and hard value) the child starts under.
  std::vector<std::pair<int, rlim_t>> limits;
  /// The child's umask; unset keeps the test's.
  std::optional<mode_t> umask;
  /// Signals the child starts with ignored (as a background job of a script starts with
  /// SIGINT ignored); every other signal starts with its default action.
  std::vector<int> ignored_signals;
  /// Called with the child's process id while it runs, before it is waited for.
  std::function<void(pid_t)> while_running;
  /// Where the directory for the child's own files is made; empty: the system's temporary
  /// directory.
  std::filesystem::path files_parent;
};

/// How the child ended and what it wrote.
struct Finished {
  bool exited = false;
  int status = -1;  // exit status, or the signal number when it did not exit
  std::string out;  // the file's bytes, or what the pipe's reader took before closing
  std::string err;
  std::chrono::steady_clock::duration elapsed{};
};

/// Exit status of a child that could not take on `ChildSetup::run_as`.
inline constexpr int kCannotDropPrivileges = 125;
/// Exit status of a child whose program could not be started.
inline constexpr int kCannotExec = 127;

namespace detail {

inline runner::FileDescriptor open_file(const std::filesystem::path& path, int flags) {
  return runner::FileDescriptor::open(path.c_str(), flags, 0600, "cannot open " + path.string());
}

/// The parent's side of the child's standard output: the descriptor the child gets (none when
/// it gets none) and, for a pipe still read, the reading end.
struct StdoutEnds {
  runner::FileDescriptor for_child;
  runner::FileDescriptor reader;
};

inline StdoutEnds stdout_ends(StdoutMode mode, const std::filesystem::path& out_path) {
  switch (mode) {
    case StdoutMode::File:
      return {open_file(out_path, O_WRONLY | O_CREAT), {}};
    case StdoutMode::DevFull:
      return {open_file("/dev/full", O_WRONLY), {}};
    case StdoutMode::PipeWithoutReader:
      // The reading end closes right here, before the child starts.
      return {runner::open_pipe("cannot create a pipe").write_end, {}};
    case StdoutMode::Pipe:
    case StdoutMode::PipeClosedAfterFirstLine: {
      runner::Pipe pipe = runner::open_pipe("cannot create a pipe");
      return {std::move(pipe.write_end), std::move(pipe.read_end)};
    }
    case StdoutMode::Closed:
      return {};
  }
  throw std::invalid_argument("unknown standard output mode");
}

inline std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Only async-signal-safe calls between fork and exec: the test process may have threads.
[[noreturn]] inline void exec_child(const ChildSetup& setup, int out_fd, int err_fd,
                                    const char* cwd, char* const* argv, char* const* envp) {
  dup2(err_fd, STDERR_FILENO);
  if (setup.stdout_mode == StdoutMode::Closed) {
    close(STDOUT_FILENO);
  } else {
    dup2(out_fd, STDOUT_FILENO);
  }
  // Started as from an interactive shell: a broken pipe kills unless the program itself says
  // otherwise, and the interrupt signals come through whatever the test was started with (a
  // background job of a script gets SIGINT ignored).
  for (const int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
  for (const int sig : setup.ignored_signals) signal(sig, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const auto& [resource, value] : setup.limits) {
    const rlimit limit{value, value};
    if (setrlimit(resource, &limit) != 0) _exit(kCannotExec);
  }
  if (setup.umask) ::umask(*setup.umask);
  if (cwd != nullptr && chdir(cwd) != 0) _exit(kCannotExec);
  if (setup.run_as) {
    if (setgroups(0, nullptr) != 0 || setgid(*setup.run_as) != 0 || setuid(*setup.run_as) != 0) {
      _exit(kCannotDropPrivileges);
    }
  }
  execve(argv[0], argv, envp);
  _exit(kCannotExec);
}

inline std::string read_first_line_then_close(runner::FileDescriptor reader) {
  std::string taken;
  while (taken.find('\n') == std::string::npos &&
         reader.read_some(taken, "cannot read the child's output") > 0) {
  }
  return taken;
}

inline int wait_for(pid_t child) {
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0) {
    if (errno != EINTR) runner::throw_io_error("cannot wait for the child");
  }
  return wait_status;
}

}  // namespace detail

/// Runs `program` as set up and waits for it; the child's files live in a directory of their
/// own that is removed afterwards. Throws `runner::IoError` when the child cannot be set up or
/// started (a program that cannot be executed ends the child with `kCannotExec` instead).
inline Finished run_child(const std::string& program, const ChildSetup& setup) {
  const ScratchDir dir(setup.files_parent.empty() ? std::filesystem::temp_directory_path()
                                                  : setup.files_parent);
  const std::filesystem::path out_path = dir.path() / "out";
  const std::filesystem::path err_path = dir.path() / "err";

  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), setup.args.begin(), setup.args.end());
  std::vector<std::string> env_text;
  for (const auto& [name, value] : setup.env) env_text.push_back(name + "=" + value);
  // A run's records go to the child's own directory, never beside the program in the build tree,
  // unless the test places them itself. Made here, so that neither the child's umask nor the
  // user it runs as keeps it from writing them.
  if (!setup.env.contains("TARV_TEST_RECORDS")) {
    const std::filesystem::path records = dir.path() / "records";
    std::filesystem::create_directory(records);
    if (setup.run_as) {
      ::chmod(dir.path().c_str(), 0711);
      if (::chown(records.c_str(), *setup.run_as, *setup.run_as) != 0) {
        runner::throw_io_error("cannot hand " + records.string() + " to the child's user");
      }
    }
    env_text.push_back("TARV_TEST_RECORDS=" + records.string());
  }
  std::vector<char*> argv = detail::c_strings(argv_text);
  std::vector<char*> envp = detail::c_strings(env_text);
  const std::string cwd = setup.cwd.string();

  runner::FileDescriptor err = detail::open_file(err_path, O_WRONLY | O_CREAT);
  detail::StdoutEnds out = detail::stdout_ends(setup.stdout_mode, out_path);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) runner::throw_io_error("cannot start " + program);
  if (child == 0) {
    detail::exec_child(setup, out.for_child.get(), err.get(), cwd.empty() ? nullptr : cwd.c_str(),
                       argv.data(), envp.data());
  }
  // The child holds its own copies now; the pipe ends only where its output goes.
  err = {};
  out.for_child = {};

  Finished finished;
  if (setup.while_running) setup.while_running(child);
  if (setup.stdout_mode == StdoutMode::Pipe) {
    finished.out = out.reader.read_to_end("cannot read the child's output");
  }
  if (setup.stdout_mode == StdoutMode::PipeClosedAfterFirstLine) {
    finished.out = detail::read_first_line_then_close(std::move(out.reader));
    if (setup.after_close) setup.after_close();
  }
  const int wait_status = detail::wait_for(child);
  finished.elapsed = std::chrono::steady_clock::now() - start;
  finished.exited = WIFEXITED(wait_status);
  finished.status = finished.exited ? WEXITSTATUS(wait_status) : WTERMSIG(wait_status);
  if (setup.stdout_mode == StdoutMode::File) finished.out = file_bytes(out_path);
  finished.err = file_bytes(err_path);
  return finished;
}

}  // namespace runner::test_support
