#include "runner/containment/orphans.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace runner {
namespace {

/// Runs `script` with /bin/sh and waits for it; returns what it printed.
std::string shell(const std::string& script) {
  FILE* pipe = ::popen(script.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string printed;
  char buffer[256];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    printed.append(buffer, got);
  }
  ::pclose(pipe);
  return printed;
}

// In a child of the test, which becomes a subreaper in place of the test process: a process
// that left its parent's group and session for its own comes back to it once the parent is
// gone, and is ended with its own children, even one that ignores SIGTERM.
[[noreturn]] void end_escaped_descendants() {
  if (!become_subreaper()) _exit(2);
  // The escaped shell names itself only once it ignores SIGTERM, then lets go of the output.
  const std::string escaped = shell(
      "setsid sh -c 'trap \"\" TERM; sleep 1000 >/dev/null & echo $$; exec sleep 1000 >/dev/null' "
      "</dev/null 2>/dev/null &");
  const pid_t leader = static_cast<pid_t>(std::stoi(escaped));
  // The shell that started it has ended: the escaped process is this process's child now.
  if (live_children() != std::vector<pid_t>{leader}) _exit(3);
  const auto start = std::chrono::steady_clock::now();
  end_children(SIGTERM, std::chrono::milliseconds(200));
  if (!live_children().empty()) _exit(4);
  // Its own children were in its group, and ended with it.
  if (::kill(-leader, 0) == 0) _exit(5);
  // SIGTERM did nothing: SIGKILL came after the grace.
  if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200)) _exit(6);
  _exit(0);
}

TEST(OrphansDeathTest, EscapedDescendantsComeBackAndAreEnded) {
  EXPECT_EXIT(end_escaped_descendants(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace runner
