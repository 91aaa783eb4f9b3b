// The tests' launcher itself: what it hands back, and that it stops loudly when it cannot set a
// child up.
#include "testing/child_run.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace {

namespace test_support = runner::test_support;

test_support::ChildSetup shell(std::string script) {
  test_support::ChildSetup setup;
  setup.args = {"-c", std::move(script)};
  return setup;
}

TEST(ChildRun, HandsBackTheStatusAndBothStreams) {
  const test_support::Finished run =
      test_support::run_child("/bin/sh", shell("echo out; echo err >&2; exit 3"));
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "out\n");
  EXPECT_EQ(run.err, "err\n");
}

TEST(ChildRun, ReaderClosesThePipeAfterTheFirstLine) {
  test_support::ChildSetup setup = shell("echo first; while echo more; do :; done");
  setup.stdout_mode = test_support::StdoutMode::PipeClosedAfterFirstLine;
  bool closed = false;
  setup.after_close = [&closed] { closed = true; };
  const test_support::Finished run = test_support::run_child("/bin/sh", setup);
  EXPECT_EQ(run.out.rfind("first\n", 0), 0U) << run.out;
  EXPECT_TRUE(closed);
  // The child writes until the closed pipe ends it.
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.status, SIGPIPE);
}

TEST(ChildRun, PipeIsReadToItsEndWhileTheChildWrites) {
  // Far more than a pipe holds: a reader that waited for the child first would hang it.
  test_support::ChildSetup setup =
      shell("test -t 1 && echo terminal; head -c 1000000 /dev/zero | tr '\\0' x; echo");
  setup.stdout_mode = test_support::StdoutMode::Pipe;
  const test_support::Finished run = test_support::run_child("/bin/sh", setup);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string(1000000, 'x') + "\n");
}

TEST(ChildRun, ProgramThatCannotBeStartedEndsTheChildWithItsOwnStatus) {
  const test_support::Finished run =
      test_support::run_child("/nonexistent/program", test_support::ChildSetup{});
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, test_support::kCannotExec);
}

// /proc is a directory nobody may create entries in: the child's directory cannot be made.
TEST(ChildRun, DirectoryThatCannotBeMadeStopsTheRunWithTheOsError) {
  test_support::ChildSetup setup;
  setup.files_parent = "/proc";
  try {
    test_support::run_child("/bin/true", setup);
    ADD_FAILURE() << "a child was started without a directory for its files";
  } catch (const runner::IoError& error) {
    EXPECT_NE(error.code().value(), 0);
    EXPECT_EQ(std::string(error.what()).rfind("cannot create a directory like /proc/test-", 0), 0U)
        << error.what();
  }
}

}  // namespace
