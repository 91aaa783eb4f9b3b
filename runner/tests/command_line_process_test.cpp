// The command line as a user meets it: exit status and what lands on each stream, for a
// handful of command lines run against the fixture executable.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/child_run.hpp"

namespace {

namespace test_support = runner::test_support;

// One command line with the variables for its child process and the expected results.
// `stderr_prefix` comes last with a default, so rows that compare standard error exactly can leave
// it out.
struct Row {
  const char* what;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  int status;
  std::string stdout_start;  // the standard output must begin with this ("" = must be empty)
  std::string stderr_text;   // the exact standard error, or its start when `stderr_prefix`
  bool stderr_prefix = false;
};

TEST(CommandLineProcess, StatusAndStreamsPerCommandLine) {
  const std::map<std::string, std::string> gate = {{"TARV_TEST_UNSTABLE", "1"}};
  // Refused command lines end with 101 and leave standard output empty. Some rows settle which
  // problem wins: an unknown option beats -h, so no usage text appears, and with both a bad color
  // and zero threads only the thread count is reported.
  const Row rows[] = {
      {"help", {"--help"}, {}, 0, "Usage: " RUNNER_FIXTURE_PATH " [OPTIONS] [FILTERS...]\n", ""},
      {"help after a scan error",
       {"-h", "--bogus"},
       {},
       101,
       "",
       "error: Unrecognized option: 'bogus'\n"},
      {"listing", {"--list", "passes"}, {}, 0, "passes: test\n\n1 test, 0 benchmarks\n", ""},
      {"gated format",
       {"--format", "json"},
       {},
       101,
       "",
       "error: The \"json\" format is only accepted on the nightly compiler with -Z "
       "unstable-options\n"},
      {"gate without its variable",
       {"-Z", "unstable-options"},
       {},
       101,
       "",
       "error: the option `Z` is only accepted on the nightly compiler\n"},
      {"first failing step wins",
       {"--color", "x", "--test-threads", "0"},
       {},
       101,
       "",
       "error: argument for --test-threads must not be 0\n"},
      {"logfile warning comes first",
       {"--logfile", "/dev/null", "--list", "passes"},
       {},
       0,
       "warning: `--logfile` is deprecated"
       "passes: test\n",
       ""},
      {"malformed seed variable",
       {"-Zunstable-options", "passes"},
       {{"TARV_TEST_UNSTABLE", "1"}, {"TARV_TEST_SHUFFLE_SEED", "abc"}},
       101,
       "",
       "\nthread 'main' (",
       true},
      {"seed from the variable",
       {"-Zunstable-options", "passes"},
       {{"TARV_TEST_UNSTABLE", "1"}, {"TARV_TEST_SHUFFLE_SEED", "7"}},
       0,
       "\nrunning 1 test (shuffle seed: 7)\n",
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test_support::ChildSetup setup;
    setup.args = row.args;
    setup.env = row.env;
    const test_support::Finished run = test_support::run_child(RUNNER_FIXTURE_PATH, setup);
    // A child ended by a signal puts the signal number in `status`, so the number counts as an
    // exit status only once this holds.
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, row.status);
    // An empty expectation needs its own branch: a prefix of length 0 equals "" whatever the child
    // printed, so the comparison below would accept any output.
    if (row.stdout_start.empty()) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.out.substr(0, row.stdout_start.size()), row.stdout_start);
    }
    // A failure report contains a thread id that changes with each run, so only its fixed start
    // can be compared.
    if (row.stderr_prefix) {
      EXPECT_EQ(run.err.substr(0, row.stderr_text.size()), row.stderr_text);
    } else {
      EXPECT_EQ(run.err, row.stderr_text);
    }
  }
}

// The value "-1" is refused although it reads as a number, and the message quotes it as given. The
// message is searched for within the output because the thread id and source position before it
// are not fixed.
TEST(CommandLineProcess, MalformedSeedVariableNamesItselfOnStandardError) {
  test_support::ChildSetup setup;
  setup.args = {"-Zunstable-options"};
  setup.env = {{"TARV_TEST_UNSTABLE", "1"}, {"TARV_TEST_SHUFFLE_SEED", "-1"}};
  const test_support::Finished run = test_support::run_child(RUNNER_FIXTURE_PATH, setup);
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(") panicked at "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\nTARV_TEST_SHUFFLE_SEED is `-1`, should be a number.\n"),
            std::string::npos)
      << run.err;
}

}  // namespace
