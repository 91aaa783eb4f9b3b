#include "runner/containment/awaited_children.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "runner/containment/process_table.hpp"

extern char** environ;

namespace runner {
namespace {

/// Starts `true` and waits until it has ended, unreaped.
pid_t ended_child() {
  char name[] = "true";
  char* arguments[] = {name, nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "true", nullptr, nullptr, arguments, environ) != 0) return -1;
  for (bool ended = false; !ended;) {
    for_each_process([&](const ProcessEntry& entry) {
      if (entry.pid == pid) ended = !entry.live();
      return entry.pid != pid;
    });
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pid;
}

// A sweep of ended children takes those nobody awaits and leaves a case's own tool to it, whose
// wait would otherwise find nothing and lose the tool's exit status.
TEST(AwaitedChildren, SweepLeavesTheAwaitedChildToItsWaiter) {
  const pid_t awaited_pid = ended_child();
  const pid_t stray_pid = ended_child();
  ASSERT_GT(awaited_pid, 0);
  ASSERT_GT(stray_pid, 0);
  {
    const AwaitedChild awaited(awaited_pid);
    EXPECT_TRUE(reap_unawaited_children());
    int status = -1;
    EXPECT_EQ(::waitpid(stray_pid, &status, WNOHANG), -1) << "the stray child was not reaped";
    EXPECT_EQ(::waitpid(awaited_pid, &status, WNOHANG), awaited_pid)
        << "the sweep took the child its waiter still awaited";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_FALSE(reap_unawaited_children()) << "no child is left";
}

}  // namespace
}  // namespace runner
