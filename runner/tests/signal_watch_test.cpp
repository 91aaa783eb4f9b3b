// The fixture run interrupted by a signal while one of its cases waits for ever: the report is
// finished, one line on standard error says what happened, and the process ends by the signal.
#include "runner/containment/signal_watch.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/child_run.hpp"
#include "testing/normalise.hpp"
#include "testing/ready_fifo.hpp"
#include "testing/report_fakes.hpp"
#include "testing/sanitizers.hpp"
#include "testing/scratch_dir.hpp"

namespace runner {
namespace {

namespace test_support = runner::test_support;
using test_support::ChildSetup;
using test_support::Finished;
using test_support::ReadyFifo;
using namespace std::chrono_literals;

/// Waits until the process `pid` no longer has `signal` pending, that is until the run has
/// taken it: a second signal sent before would merge with the first.
bool taken(pid_t pid, int signal) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (!line.starts_with("ShdPnd:\t")) continue;
      const unsigned long long pending = std::stoull(line.substr(8), nullptr, 16);
      if ((pending & (1ULL << (signal - 1))) == 0) return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

class SignalWatchRun : public ::testing::Test {
 protected:
  /// Runs the fixture with `args` and sends `signals` one after the other once the case that
  /// waits for ever has started, each once the one before it was taken.
  Finished run_interrupted(std::vector<std::string> args, std::vector<int> signals,
                           std::map<std::string, std::string> env = {},
                           std::vector<std::pair<int, rlim_t>> limits = {}) {
    ReadyFifo ready(dir_.path() / "ready");
    ChildSetup setup;
    setup.args = std::move(args);
    setup.env = std::move(env);
    setup.env.emplace("RUNNER_FIXTURE_FAULTS", "1");
    setup.env.emplace("RUNNER_FIXTURE_READY", ready.path().string());
    setup.env.emplace("TARV_TEST_GRACE_MS", "100");
    setup.env.emplace("TARV_TEST_UNSTABLE", "1");
    setup.limits = std::move(limits);
    setup.while_running = [&](pid_t child) {
      ASSERT_TRUE(ready.next_line(10s).has_value()) << "the waiting case never started";
      for (const int signal : signals) {
        ::kill(child, signal);
        ASSERT_TRUE(taken(child, signal));
      }
    };
    return test_support::run_child(RUNNER_FIXTURE_PATH, setup);
  }

  test_support::ScratchDir dir_;
};

std::string normalised(std::string text) {
  return test_support::masked_seconds(test_support::masked_seconds(std::move(text), "finished in "),
                                      ", after ");
}

struct SignalRow {
  int signal;
  const char* name;
};

// Serially: two cases pass, the third waits for ever and is given up after the grace, reported
// as failed with what happened to it; the report closes with its summary line, and the run is
// a failed one.
TEST_F(SignalWatchRun, EachInterruptFinishesTheReportThenEndsTheProcessByItself) {
  for (const SignalRow& row :
       {SignalRow{SIGINT, "SIGINT"}, SignalRow{SIGTERM, "SIGTERM"}, SignalRow{SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(row.name);
    const Finished run = run_interrupted(
        {"--test-threads", "1", "--exact", "passes", "slow", "waits_until_given_up"}, {row.signal});
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.status, row.signal);
    EXPECT_EQ(run.err,
              "error: run interrupted by " + std::string(row.name) + "; 0 tests did not run\n");
    EXPECT_EQ(normalised(run.out),
              "\nrunning 3 tests\ntest passes ... ok\ntest slow ... ok\n"
              "test waits_until_given_up ... FAILED\n\nfailures:\n\n"
              "---- waits_until_given_up stdout ----\n"
              "note: the case was still running when the run was interrupted by " +
                  std::string(row.name) +
                  ", after #.##s\n\nfailures:\n    waits_until_given_up\n\n"
                  "test result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 12 filtered "
                  "out; finished in #.##s\n\n");
    EXPECT_LT(run.elapsed, 5s);
  }
}

// In parallel as serially: what ended is reported as it ended, what was still running at the
// interrupt's deadline as failed. Dying of the signal, the process leaves the premature-exit file
// as a killed one does.
TEST_F(SignalWatchRun, ParallelRunReportsWhatEndedAndFailsWhatWasStillRunning) {
  const std::filesystem::path marker = dir_.path() / "premature-exit";
  const Finished run =
      run_interrupted({"--test-threads", "2", "--exact", "passes", "waits_until_given_up"},
                      {SIGINT}, {{"TEST_PREMATURE_EXIT_FILE", marker.string()}});
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.status, SIGINT);
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(run.err, "error: run interrupted by SIGINT; 0 tests did not run\n");
  EXPECT_EQ(normalised(run.out),
            "\nrunning 2 tests\ntest passes ... ok\n"
            "test waits_until_given_up ... FAILED\n\nfailures:\n\n"
            "---- waits_until_given_up stdout ----\n"
            "note: the case was still running when the run was interrupted by SIGINT, after "
            "#.##s\n\nfailures:\n    waits_until_given_up\n\n"
            "test result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 13 filtered out; "
            "finished in #.##s\n\n");
}

struct MachineFormat {
  const char* format;
  const char* checker;
};

// The machine-readable reports are whole documents after an interrupt, and never read as a pass:
// the JSON lines end with a failed suite record, the JUnit document is well-formed XML whose
// counts are those of its elements, failures included.
TEST_F(SignalWatchRun, MachineReadableReportsStayWholeDocuments) {
  const MachineFormat table[] = {
      {"json",
       "jq -e -s '.[-1].type == \"suite\" and .[-1].event == \"failed\" and .[-1].passed == 1 "
       "and .[-1].failed == 1'"},
      {"junit",
       "xmllint --xpath '/testsuites/testsuite[@failures > 0 and @failures = "
       "count(testcase/failure) and @tests = count(testcase) + @skipped]'"},
  };
  for (const MachineFormat& row : table) {
    SCOPED_TRACE(row.format);
    const Finished run =
        run_interrupted({"-Zunstable-options", "--format", row.format, "--test-threads", "1",
                         "--exact", "passes", "waits_until_given_up"},
                        {SIGINT});
    EXPECT_EQ(run.status, SIGINT);
    const test_support::CheckerResult checked = test_support::run_checker(row.checker, run.out);
    EXPECT_EQ(checked.status, 0) << checked.output << run.out;
  }
}

// A second signal ends the run at once, though the first gave the waiting case half a minute,
// and even then the JUnit file's temporary file does not stay behind.
TEST_F(SignalWatchRun, SecondSignalEndsTheRunAtOnce) {
  const std::filesystem::path reports = dir_.path() / "reports";
  std::filesystem::create_directory(reports);
  const Finished run = run_interrupted(
      {"--exact", "waits_until_given_up"}, {SIGINT, SIGTERM},
      {{"TARV_TEST_GRACE_MS", "30000"}, {"XML_OUTPUT_FILE", (reports / "report.xml").string()}});
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.status, SIGTERM);
  EXPECT_EQ(run.err, "error: interrupted again by SIGTERM; ending at once\n");
  EXPECT_LT(run.elapsed, 10s);
  EXPECT_TRUE(std::filesystem::is_empty(reports)) << "a temporary file was left";
}

// Started with SIGINT ignored, as a background job of a script is, the run leaves it ignored
// and still takes SIGTERM.
TEST_F(SignalWatchRun, SignalIgnoredAtTheStartStaysIgnored) {
  ReadyFifo ready(dir_.path() / "ready");
  ChildSetup setup;
  setup.args = {"--exact", "waits_until_given_up"};
  setup.env = {{"RUNNER_FIXTURE_FAULTS", "1"},
               {"RUNNER_FIXTURE_READY", ready.path().string()},
               {"TARV_TEST_GRACE_MS", "100"}};
  setup.ignored_signals = {SIGINT};
  setup.while_running = [&](pid_t child) {
    ASSERT_TRUE(ready.next_line(10s).has_value());
    ::kill(child, SIGINT);
    // Ignored signals are dropped when sent; had the run taken SIGINT it would have started
    // ending by now, and SIGTERM would be its second signal.
    ::kill(child, SIGTERM);
  };
  const Finished run = test_support::run_child(RUNNER_FIXTURE_PATH, setup);
  EXPECT_EQ(run.status, SIGTERM);
  EXPECT_EQ(run.err, "error: run interrupted by SIGTERM; 0 tests did not run\n");
}

// GNU timeout sends its signal to the child and then to the child's group: the same signal twice
// within moments is one interrupt, and the run ends as after one.
TEST_F(SignalWatchRun, SameSignalTwiceInQuickSuccessionIsOneInterrupt) {
  const Finished run =
      run_interrupted({"--exact", "passes", "waits_until_given_up"}, {SIGTERM, SIGTERM});
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.status, SIGTERM);
  EXPECT_EQ(run.err, "error: run interrupted by SIGTERM; 0 tests did not run\n");
  EXPECT_NE(run.out.find("\ntest result: FAILED. 1 passed; 1 failed;"), std::string::npos)
      << run.out;
}

struct EndingSignalRow {
  int signal;
  const char* name;
};

// The other signals that would end the process from outside are taken as an interrupt: the
// report is finished, and the process still ends by the signal it got (SIGQUIT, under a core
// limit of 0 here, keeps its core dump).
TEST_F(SignalWatchRun, OtherEndingSignalsFinishTheReportAndEndByTheirSignal) {
  for (const EndingSignalRow& row :
       {EndingSignalRow{SIGQUIT, "SIGQUIT"}, EndingSignalRow{SIGUSR1, "SIGUSR1"},
        EndingSignalRow{SIGALRM, "SIGALRM"}}) {
    SCOPED_TRACE(row.name);
    const Finished run =
        run_interrupted({"--exact", "waits_until_given_up"}, {row.signal}, {}, {{RLIMIT_CORE, 0}});
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.status, row.signal);
    EXPECT_EQ(run.err,
              "error: run interrupted by " + std::string(row.name) + "; 0 tests did not run\n");
    EXPECT_NE(run.out.find("\ntest result: FAILED. 0 passed; 1 failed;"), std::string::npos)
        << run.out;
  }
}

/// Whether the process `pid` comes to take the interrupts within ten seconds: its thread named
/// "signals" exists, which the watch starts only once the signals are blocked and their
/// descriptor made. (The descriptor alone says too little: it is made before the signals are
/// blocked. A blocked signal in the mask says less still: a sanitizer's runtime blocks them all
/// for moments of its own.)
bool comes_to_watch_signals(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      if (std::getline(comm, name) && name == "signals") return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// A log file that is a FIFO nobody reads holds the run's main thread in its open for ever. An
// interrupt still ends the process by its signal once the report has had its time, saying that
// the report could not be finished.
TEST_F(SignalWatchRun, InterruptEndsARunWhoseReportIsBlocked) {
  const std::filesystem::path fifo = dir_.path() / "log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ChildSetup setup;
  setup.args = {"--logfile", fifo.string(), "--exact", "passes"};
  setup.env = {{"TARV_TEST_GRACE_MS", "100"}};
  setup.while_running = [](pid_t child) {
    ASSERT_TRUE(comes_to_watch_signals(child)) << "the run never took the interrupts";
    ::kill(child, SIGTERM);
  };
  const Finished run = test_support::run_child(RUNNER_FIXTURE_PATH, setup);
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.status, SIGTERM);
  EXPECT_EQ(run.err,
            "error: run interrupted by SIGTERM; the report could not be finished, ending at "
            "once\n");
  EXPECT_LT(run.elapsed, 10s);
}

// Without a descriptor left for the watch, the run does not start deaf to interrupts: it ends
// before any report output with one error line, the signals never taken. The fewest descriptors
// the fixture can start with at all leave none for the watch; how many that is depends on what
// the test itself was started with.
TEST(SignalWatch, AWatchThatCannotBeHadEndsTheRunWithOneErrorLine) {
  if (test_support::kSanitized)
    GTEST_SKIP() << "the sanitizer runtime holds descriptors of its own";
  ChildSetup setup;
  setup.args = {"--exact", "passes"};
  Finished run;
  for (rlim_t limit = 3; limit < 64; ++limit) {
    setup.limits = {{RLIMIT_NOFILE, limit}};
    run = test_support::run_child(RUNNER_FIXTURE_PATH, setup);
    const bool not_loaded =
        run.exited && run.status == test_support::kCannotExec &&
        run.err.find("error while loading shared libraries") != std::string::npos;
    if (!not_loaded) break;
  }
  ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
  EXPECT_EQ(run.status, 101) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "error: cannot watch for signals: uncategorized (os error 24): Too many open files\n");
}

// A poll that fails as one without memory does, and tells that it has.
std::atomic<bool> poll_failed{false};

int failing_poll(pollfd*, nfds_t, int) {
  poll_failed.store(true);
  errno = ENOMEM;
  return -1;
}

/// Watches with a poll that fails, then sends the process SIGUSR1, one of the signals the watch
/// took; returns only if that signal did not end the process.
void send_a_taken_signal_past_a_failed_watch() {
  Interrupt interrupt(100ms);
  ContainmentLedger ledger;
  const SignalWatch watch(interrupt, ledger, failing_poll);
  while (!poll_failed.load()) std::this_thread::sleep_for(1ms);
  ::kill(::getpid(), SIGUSR1);
  std::this_thread::sleep_for(5s);
}

// A watch that can no longer wait says so once, and the signals it took no longer stay pending
// for good: a signal sent then takes its default action.
TEST(SignalWatch, AFailedWatchSaysSoAndGivesTheSignalsBack) {
  EXPECT_EXIT(send_a_taken_signal_past_a_failed_watch(), ::testing::KilledBySignal(SIGUSR1),
              "^warning: the signal watch failed: poll: uncategorized \\(os error 12\\): Cannot "
              "allocate memory; signals now take their default action\n$");
}

TEST(SignalName, NamesTheSignalsAndNumbersWhatIsNone) {
  EXPECT_EQ(signal_name(SIGINT), "SIGINT");
  EXPECT_EQ(signal_name(SIGTERM), "SIGTERM");
  EXPECT_EQ(signal_name(SIGHUP), "SIGHUP");
  EXPECT_EQ(signal_name(SIGQUIT), "SIGQUIT");
  EXPECT_EQ(signal_name(SIGSEGV), "SIGSEGV");
  EXPECT_EQ(signal_name(0), "signal 0");
  EXPECT_EQ(signal_name(200), "signal 200");
}

}  // namespace
}  // namespace runner
