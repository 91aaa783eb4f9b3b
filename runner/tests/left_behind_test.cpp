// A process a runner left is known by the HOME it was started with, whatever session it moved
// to: only that HOME, as a program reads it, and only processes still running.
#include "runner/containment/left_behind.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "testing/scratch_dir.hpp"

namespace runner {
namespace {

/// Starts `sleep 1000` with `environment` and nothing else; answers its process id.
pid_t start_sleeper(std::vector<std::string> environment) {
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char program[] = "/bin/sleep";
  char seconds[] = "1000";
  char* argv[] = {program, seconds, nullptr};
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()), 0);
  return pid;
}

bool holds(const std::set<ProcessIdentity>& found, pid_t pid) {
  for (const ProcessIdentity& process : found) {
    if (process.pid == pid) return true;
  }
  return false;
}

TEST(ProcessesAtHome, AreThoseWhoseFirstHomeIsOneOfTheRuns) {
  const test_support::ScratchDir home;
  const std::string ours = "HOME=" + home.path().string();
  const pid_t at_home = start_sleeper({"A=1", ours, "HOME=/elsewhere"});
  const pid_t moved = start_sleeper({"HOME=/elsewhere", ours});
  const pid_t below = start_sleeper({ours + "/below"});
  const pid_t without = start_sleeper({"A=" + ours});

  const std::set<ProcessIdentity> found = processes_at_home({home.path().string()});
  EXPECT_TRUE(holds(found, at_home));
  EXPECT_FALSE(holds(found, moved)) << "a second HOME is not the one a program reads";
  EXPECT_FALSE(holds(found, below));
  EXPECT_FALSE(holds(found, without));
  EXPECT_EQ(processes_at_home({}), std::set<ProcessIdentity>{});

  for (const pid_t pid : {at_home, moved, below, without}) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_FALSE(holds(processes_at_home({home.path().string()}), at_home)) << "an ended process";
}

}  // namespace
}  // namespace runner
