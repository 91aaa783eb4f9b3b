// The fault handler as a process meets it: overflows of threads the runner did not start, and
// faults that are no overflow at all, which belong to whoever handled them before.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "testing/child_run.hpp"

namespace {

namespace test_support = runner::test_support;

test_support::Finished run_dangerous_case(const std::string& name,
                                          std::map<std::string, std::string> env = {}) {
  test_support::ChildSetup setup;
  setup.args = {"--test-threads", "2", "--exact", name};
  setup.env = std::move(env);
  setup.env["RUNNER_FIXTURE_DANGEROUS"] = "1";
  return test_support::run_child(RUNNER_FIXTURE_PATH, setup);
}

// The thread id of an overflow line ("thread 'x' (1234) has ...") replaced by <tid>.
std::string without_thread_id(std::string text) {
  const std::size_t open = text.find("' (");
  if (open == std::string::npos) return text;
  const std::size_t digits = open + 3;
  std::size_t end = digits;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  if (end > digits && text.compare(end, 2, ") ") == 0) text.replace(digits, end - digits, "<tid>");
  return text;
}

// A helper started through `start_helper_thread` has no name of its own, and the signal-safe
// report, which cannot build the "<unnamed>" text of failure reports, says "<unknown>".
TEST(StackOverflow, OverflowInAHelperThreadAbortsWithTheHelpersLine) {
  const test_support::Finished run = run_dangerous_case("overflows_stack_in_helper");
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.status, SIGABRT);
  EXPECT_EQ(without_thread_id(run.err), "\nthread '<unknown>' (<tid>) has overflowed its stack\n");
  EXPECT_EQ(run.out, "\nrunning 1 test\n");
}

// The sanitizers' own fault handlers are turned off, so that the handler before the runner's
// is the program's or the default action in every build.
TEST(StackOverflow, FaultOutsideAnyStackGoesToTheHandlerInstalledBefore) {
  struct Row {
    const char* what;
    bool own_handler;
    std::string err;
  };
  const Row rows[] = {
      {"the default action", false, ""},
      {"the program's own handler", true, "the fixture's own fault handler ran\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::map<std::string, std::string> env = {{"ASAN_OPTIONS", "handle_segv=0"},
                                              {"TSAN_OPTIONS", "handle_segv=0"}};
    if (row.own_handler) env["RUNNER_FIXTURE_OWN_FAULT_HANDLER"] = "1";
    const test_support::Finished run = run_dangerous_case("faults_outside_the_stack", env);
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.status, SIGSEGV);
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.out, "\nrunning 1 test\n");
  }
}

}  // namespace
