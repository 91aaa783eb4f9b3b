/*
 * Checks how the grace period is read from the environment and how a run's containment decides the
 * way the process ends. The containment tests ask for an interrupt through interrupt().request,
 * then either call finish and compare its answer or let the destructor do the ending.
 */
#include "runner/containment/run_containment.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "runner/containment/process_groups.hpp"
#include "runner/settings/variables.hpp"

namespace runner {
namespace {

struct GraceValue {
  std::optional<std::string> value;
  std::variant<Duration, std::string> grace;
};

TEST(RunContainment, GraceComesFromItsVariableInMilliseconds) {
  // A leading plus is taken and zero is a valid grace. The huge value, more than three years in
  // milliseconds, comes back as one hour and is not refused. An empty value is an error, not the
  // default.
  const GraceValue table[] = {
      {std::nullopt, kDefaultGrace},
      {"250", std::chrono::milliseconds(250)},
      {"0", std::chrono::milliseconds(0)},
      {"+40", std::chrono::milliseconds(40)},
      {"99999999999", std::chrono::hours(1)},
      {"abc", "TARV_TEST_GRACE_MS is `abc`, should be a whole number of milliseconds."},
      {"-5", "TARV_TEST_GRACE_MS is `-5`, should be a whole number of milliseconds."},
      {"", "TARV_TEST_GRACE_MS is ``, should be a whole number of milliseconds."},
  };
  for (const GraceValue& row : table) {
    SCOPED_TRACE(row.value.value_or("(unset)"));
    std::vector<std::string> asked;
    // Answers row.value whatever name is asked for, so the check on `asked` at the end is what
    // ties the value to the right variable, looked up just once.
    const EnvLookup env = [&](const std::string& name) {
      asked.push_back(name);
      return row.value;
    };
    const std::variant<Duration, SettingError> grace = read_grace_period(env);
    if (const auto* refused = std::get_if<SettingError>(&grace)) {
      EXPECT_EQ(refused->shown, SettingError::Shown::ErrorLine);
      // Wrapped in the row's variant type, a message where a duration was expected, or the
      // reverse, fails as unequal.
      EXPECT_EQ((std::variant<Duration, std::string>(refused->message)), row.grace);
    } else {
      EXPECT_EQ((std::variant<Duration, std::string>(std::get<Duration>(grace))), row.grace);
    }
    EXPECT_EQ(asked, std::vector<std::string>{"TARV_TEST_GRACE_MS"});
  }
}

struct FinishRow {
  /// The signal that interrupts the run; 0 for none.
  int signal;
  ProcessEnd run_end;
  ProcessEnd answered;
};

// The run's own end stands unless a signal interrupted it; then the process ends by that signal,
// whatever the run said.
TEST(RunContainment, FinishAnswersTheInterruptsSignalOverTheRunsEnd) {
  const FinishRow table[] = {
      {0, ExitNormally{0}, ExitNormally{0}},
      {0, ExitAbandoningThreads{101}, ExitAbandoningThreads{101}},
      {SIGINT, ExitNormally{101}, EndBySignal{SIGINT}},
      {SIGQUIT, ExitAbandoningThreads{101}, EndBySignal{SIGQUIT}},
  };
  for (const FinishRow& row : table) {
    SCOPED_TRACE(row.signal);
    RunContainment containment(std::chrono::milliseconds(10));
    if (row.signal != 0) containment.interrupt().request(row.signal);
    EXPECT_EQ(containment.finish(row.run_end), row.answered);
  }
}

// Left unfinished by an interrupted run, the containment still ends what is left, and the
// process goes on: only test_main ends it.
TEST(RunContainment, DestructorOfAnInterruptedRunLeavesTheProcessRunning) {
  // The inner braces matter: the destructor has to run before the line is printed. EXPECT_EXIT
  // runs the block in a child process, so an end by SIGTERM there would fail the check on the exit
  // code.
  EXPECT_EXIT(
      {
        {
          RunContainment containment(std::chrono::milliseconds(10));
          containment.interrupt().request(SIGTERM);
        }
        std::fputs("still running\n", stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^still running\n$");
}

}  // namespace
}  // namespace runner
