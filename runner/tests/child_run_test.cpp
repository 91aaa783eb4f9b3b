// The tests' launcher itself: what it hands back, and that it stops loudly when it cannot set a
// child up.
#include "testing/child_run.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

namespace {

namespace test_support = runner::test_support;

// Sets TMPDIR for the scope of one test, then puts back what was there.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const char* value) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", value, 1);
  }
  ScopedTmpdir(const ScopedTmpdir&) = delete;
  ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;
  ~ScopedTmpdir() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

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
  const ScopedTmpdir unusable("/proc");
  try {
    test_support::run_child("/bin/true", test_support::ChildSetup{});
    ADD_FAILURE() << "a child was started without a directory for its files";
  } catch (const std::system_error& error) {
    EXPECT_NE(error.code().value(), 0);
    EXPECT_EQ(std::string(error.what()).rfind("cannot create a directory like /proc/child-", 0), 0U)
        << error.what();
  }
}

}  // namespace
