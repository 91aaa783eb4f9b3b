// An end at once kills every child, the watchdog among them, while case threads still forget the
// groups it just ended: those late words must not read as a watchdog that cannot keep up.
#include "runner/containment/immediate_end.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "runner/containment/containment_ledger.hpp"
#include "runner/containment/watchdog.hpp"
#include "runner/core/emergency_cleanup.hpp"
#include "testing/files.hpp"
#include "testing/scratch_dir.hpp"

namespace runner {
namespace {

/// In a child process with standard error going to `err`: a watchdog and a tool group it hears
/// of, an end at once, then the group forgotten as a case thread forgets it after the kill.
[[noreturn]] void end_at_once_then_forget(const std::filesystem::path& err) {
  if (!std::freopen(err.c_str(), "w", stderr)) ::_exit(2);
  Watchdog watchdog;
  const pid_t tool = ::fork();
  if (tool == 0) {
    ::setpgid(0, 0);
    ::pause();
    ::_exit(0);
  }
  ::setpgid(tool, tool);
  note_running_group(tool);
  end_everything_now(containment_ledger());
  forget_running_group(tool);
  ::_exit(::kill(tool, 0) == 0 ? 3 : 0);
}

TEST(EndEverythingNow, MessagesAfterTheWatchdogIsGoneSayNothing) {
  const test_support::ScratchDir dir;
  const std::filesystem::path err = dir.path() / "err";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) end_at_once_then_forget(err);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the tool outlived the end";
  EXPECT_EQ(test_support::file_bytes(err), "");
}

}  // namespace
}  // namespace runner
