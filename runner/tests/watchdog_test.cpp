// The watchdog misbehaving under a run of the fixture: stopped, it costs the run nothing but its
// protection against a crash, said once; and it leads its own group from the moment it exists.
#include "runner/containment/watchdog.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "runner/core/file_descriptor.hpp"
#include "testing/child_run.hpp"
#include "testing/ready_fifo.hpp"
#include "testing/scratch_dir.hpp"
#include "testing/watchdog_process.hpp"

namespace runner {
namespace {

using test_support::ChildSetup;
using test_support::Finished;
using namespace std::chrono_literals;

constexpr const char* kCannotKeepUp =
    "warning: the watchdog cannot keep up: tools left running by a crash of the runner may not be "
    "ended\n";

/// Whether process `pid`, a child not yet reaped, ends within `patience`.
bool ends_within(pid_t pid, std::chrono::milliseconds patience) {
  const FileDescriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  pollfd gone{ended.get(), POLLIN, 0};
  return ::poll(&gone, 1, static_cast<int>(patience.count())) == 1;
}

/// How many times `part` is found in `text`.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class StoppedWatchdogRun : public ::testing::Test {
 protected:
  /// Runs the fixture's case `name`, stops the run's watchdog once the case has started, then
  /// calls `meanwhile` with the runner's process id; a run that does not end within a minute
  /// fails the test and is killed.
  Finished run(const char* name, const std::function<void(pid_t)>& meanwhile) {
    ChildSetup setup;
    setup.args = {"--exact", name};
    setup.env = {{"RUNNER_FIXTURE_WATCHDOG", "1"},
                 {"RUNNER_FIXTURE_READY", ready_.path().string()},
                 {"RUNNER_FIXTURE_PIDS", pids_file().string()},
                 {"TARV_TEST_GRACE_MS", "100"},
                 {"PATH", "/usr/bin:/bin"}};
    setup.while_running = [&](pid_t runner) {
      std::optional<pid_t> watchdog;
      if (ready_.next_line(10s) == "started") watchdog = test_support::watchdog_of(runner);
      EXPECT_TRUE(watchdog.has_value()) << "the run never started its case or its watchdog";
      if (watchdog) ::kill(*watchdog, SIGSTOP);
      meanwhile(runner);
      if (!ends_within(runner, 60s)) {
        ADD_FAILURE() << "the run did not end";
        ::kill(runner, SIGKILL);
        if (watchdog) ::kill(*watchdog, SIGKILL);
      }
    };
    return test_support::run_child(RUNNER_FIXTURE_PATH, setup);
  }

  std::filesystem::path pids_file() const { return dir_.path() / "pids"; }

  test_support::ScratchDir dir_;
  test_support::ReadyFifo ready_{dir_.path() / "ready"};
};

// Hundreds of tools start and end while the watchdog reads nothing: the run finishes as it
// would have, and says once that a crash of the runner may now leave tools running.
TEST_F(StoppedWatchdogRun, RunFinishesAndSaysOnceThatACrashMayLeaveToolsRunning) {
  const Finished run = this->run("starts_many_tools", [](pid_t) {});
  ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, kCannotKeepUp);
}

// An interrupt of such a run, whose case holds a tool and its leave to register for ever, ends
// it by the interrupt's signal, the tool ended.
TEST_F(StoppedWatchdogRun, InterruptEndsTheRunWithinItsGraces) {
  const Finished run = this->run("starts_many_tools_then_waits", [this](pid_t runner) {
    if (ready_.next_line(60s) == "holding") ::kill(runner, SIGINT);
  });
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.status, SIGINT);
  EXPECT_EQ(occurrences(run.err, kCannotKeepUp), 1U) << run.err;
  EXPECT_NE(run.err.find("error: run interrupted by SIGINT; 0 tests did not run\n"),
            std::string::npos)
      << run.err;
  std::ifstream pids(pids_file());
  pid_t tool = 0;
  ASSERT_TRUE(pids >> tool) << "the case never started its last tool";
  EXPECT_NE(::kill(tool, 0), 0) << "tool " << tool << " outlived the run";
  ::kill(tool, SIGKILL);
}

// A kill of the runner's group the moment the watchdog exists must not take the watchdog along:
// it leads a group of its own before its constructor returns.
TEST(Watchdog, LeadsAGroupOfItsOwnFromTheStart) {
  Watchdog watchdog;
  ASSERT_GT(watchdog.pid(), 0);
  EXPECT_EQ(::getpgid(watchdog.pid()), watchdog.pid());
  watchdog.stand_down();
  EXPECT_EQ(watchdog.pid(), -1);
}

}  // namespace
}  // namespace runner
