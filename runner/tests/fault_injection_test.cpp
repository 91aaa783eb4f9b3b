// The fixture run through faults of its own cases: the report must come out whole.
#include <gtest/gtest.h>

#include <string>

#include "testing/child_run.hpp"

namespace {

namespace test_support = runner::test_support;

constexpr int kHelperLines = 200;  // what the fixture's helper prints

struct HelperRun {
  const char* what;
  std::vector<std::string> extra_args;
};

// The case stops a few lines into its helper's output; the helper's lines land in the captured
// block of the failures section, or straight on standard output when capture is off, in order
// and whole, and the report still ends with its summary.
TEST(FaultInjection, CaseStoppingWhileItsHelperPrintsLosesNoLine) {
  const HelperRun table[] = {
      {"captured, alone", {"--exact", "stops_while_helper_prints"}},
      {"captured, beside other cases",
       {"--test-threads", "4", "stops_while_helper_prints", "passes", "slow",
        "prints_from_thread"}},
      {"not captured", {"--no-capture", "--exact", "stops_while_helper_prints"}},
  };
  for (const HelperRun& row : table) {
    SCOPED_TRACE(row.what);
    test_support::ChildSetup setup;
    setup.args = row.extra_args;
    setup.env = {{"RUNNER_FIXTURE_FAULTS", "1"}};
    const test_support::Finished run = test_support::run_child(RUNNER_FIXTURE_PATH, setup);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
    EXPECT_EQ(run.status, 101);
    EXPECT_NE(run.out.find("test stops_while_helper_prints ... FAILED\n"), std::string::npos)
        << run.out;

    const bool captured = row.extra_args.front() != "--no-capture";
    std::size_t from = captured ? run.out.find("---- stops_while_helper_prints stdout ----\n")
                                : run.out.find("\nrunning 1 test\n");
    ASSERT_NE(from, std::string::npos) << run.out;
    for (int line = 0; line < kHelperLines; ++line) {
      const std::string text = "helper line " + std::to_string(line) + "\n";
      from = run.out.find(text, from);
      ASSERT_NE(from, std::string::npos) << "missing or out of order: " << text << run.out;
    }
    const std::string& report_in = captured ? run.out : run.err;
    EXPECT_NE(report_in.find(") panicked at runner/tests/fixture/runner_fixture.cpp:"),
              std::string::npos)
        << report_in;
    EXPECT_NE(report_in.find(":\nstopped while the helper prints\n"), std::string::npos)
        << report_in;
    EXPECT_NE(run.out.find("\ntest result: FAILED. "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - 2), "\n\n") << "the report ends early";
  }
}

struct UnwritableStdout {
  const char* what;
  test_support::StdoutMode mode;
  const char* error;
};

// Help is output like a listing: a standard output that takes none of it ends the process with
// the I/O error's line and 101, never with a silent 0.
TEST(FaultInjection, HelpThatCannotBeWrittenIsAnIoError) {
  const UnwritableStdout table[] = {
      {"closed", test_support::StdoutMode::Closed,
       "bad file descriptor (os error 9): Bad file descriptor"},
      {"full device", test_support::StdoutMode::DevFull,
       "storage full (os error 28): No space left on device"},
      {"pipe without a reader", test_support::StdoutMode::PipeWithoutReader,
       "broken pipe (os error 32): Broken pipe"},
  };
  for (const UnwritableStdout& row : table) {
    SCOPED_TRACE(row.what);
    test_support::ChildSetup setup;
    setup.args = {"--help"};
    setup.stdout_mode = row.mode;
    const test_support::Finished run = test_support::run_child(RUNNER_FIXTURE_PATH, setup);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.err, "error: io error when printing help: " + std::string(row.error) + "\n");
  }
}

}  // namespace
