#pragma once

// Runs a built executable as a child under conditions the test fixes completely: its whole
// environment, its current directory and what its standard output is. Shared by the runner's
// and the suite's end-to-end tests.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace runner::test_support {

/// What the child's standard output is.
enum class StdoutMode {
  File,                      // a file, read back into `Finished::out`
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

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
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
  // Started as from a shell: a broken pipe kills unless the program itself says otherwise.
  signal(SIGPIPE, SIG_DFL);
  if (cwd != nullptr && chdir(cwd) != 0) _exit(kCannotExec);
  if (setup.run_as) {
    if (setgroups(0, nullptr) != 0 || setgid(*setup.run_as) != 0 || setuid(*setup.run_as) != 0) {
      _exit(kCannotDropPrivileges);
    }
  }
  execve(argv[0], argv, envp);
  _exit(kCannotExec);
}

inline std::string read_first_line_then_close(int fd) {
  std::string taken;
  std::array<char, 4096> buffer;
  while (taken.find('\n') == std::string::npos) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    taken.append(buffer.data(), static_cast<std::size_t>(got));
  }
  close(fd);
  return taken;
}

}  // namespace detail

/// Runs `program` as set up and waits for it; the child's files live in a directory of their
/// own that is removed afterwards.
inline Finished run_child(const std::string& program, const ChildSetup& setup) {
  std::string pattern = (std::filesystem::temp_directory_path() / "child-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  const std::filesystem::path out_path = dir / "out";
  const std::filesystem::path err_path = dir / "err";

  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), setup.args.begin(), setup.args.end());
  std::vector<std::string> env_text;
  for (const auto& [name, value] : setup.env) env_text.push_back(name + "=" + value);
  std::vector<char*> argv = detail::c_strings(argv_text);
  std::vector<char*> envp = detail::c_strings(env_text);
  const std::string cwd = setup.cwd.string();

  const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  int out_fd = -1;
  int pipe_fds[2] = {-1, -1};
  switch (setup.stdout_mode) {
    case StdoutMode::File:
      out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      break;
    case StdoutMode::DevFull:
      out_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
      break;
    case StdoutMode::PipeWithoutReader:
    case StdoutMode::PipeClosedAfterFirstLine:
      if (pipe2(pipe_fds, O_CLOEXEC) == 0) out_fd = pipe_fds[1];
      if (setup.stdout_mode == StdoutMode::PipeWithoutReader) close(pipe_fds[0]);
      break;
    case StdoutMode::Closed:
      break;
  }

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    detail::exec_child(setup, out_fd, err_fd, cwd.empty() ? nullptr : cwd.c_str(), argv.data(),
                       envp.data());
  }
  close(err_fd);
  if (out_fd >= 0) close(out_fd);

  Finished finished;
  if (setup.stdout_mode == StdoutMode::PipeClosedAfterFirstLine) {
    finished.out = detail::read_first_line_then_close(pipe_fds[0]);
    if (setup.after_close) setup.after_close();
  }
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  finished.elapsed = std::chrono::steady_clock::now() - start;
  finished.exited = WIFEXITED(wait_status);
  finished.status = finished.exited ? WEXITSTATUS(wait_status) : WTERMSIG(wait_status);
  if (setup.stdout_mode == StdoutMode::File) finished.out = detail::read_file(out_path);
  finished.err = detail::read_file(err_path);
  std::filesystem::remove_all(dir);
  return finished;
}

}  // namespace runner::test_support
