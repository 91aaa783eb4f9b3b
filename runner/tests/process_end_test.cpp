// The one way the process ends, kind by kind; then the fixture's process ended in ways the run
// did not choose: a case that calls exit, a terminate, a stack overflow; and cases the run gave
// up on that keep printing. Whatever the end, the run's tools do not outlive it, its temporary
// files go, and nothing of a case follows the run's last record.
#include "runner/core/process_end.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runner/containment/ending_signals.hpp"
#include "runner/containment/process_table.hpp"
#include "testing/child_run.hpp"
#include "testing/files.hpp"
#include "testing/normalise.hpp"
#include "testing/ready_fifo.hpp"
#include "testing/sanitizers.hpp"
#include "testing/scratch_dir.hpp"
#include "testing/watchdog_process.hpp"

namespace runner {
namespace {

namespace test_support = runner::test_support;
using test_support::ChildSetup;
using test_support::Finished;
using namespace std::chrono_literals;

/// Whether process `pid` runs no more (gone, or ended and waiting to be reaped); waits up to
/// five seconds for it.
bool comes_to_end(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    bool live = false;
    for_each_process([&](const ProcessEntry& entry) {
      if (entry.pid == pid) live = entry.live();
      return entry.pid != pid;
    });
    if (!live) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

/// Whether `path` is gone, or goes within ten seconds: the watchdog of a runner that died
/// removes it once it has seen the death, in a process of its own.
bool comes_to_be_removed(const std::filesystem::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::filesystem::exists(std::filesystem::symlink_status(path))) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

void say_the_exit_handlers_ran() { std::fputs("the exit handlers ran\n", stderr); }

/// `end_process(end)` in a process that would say so if its exit handlers ran, and that handles
/// and blocks SIGUSR1 in the calling thread.
void end_with_handlers_armed(const ProcessEnd& end) {
  std::atexit(say_the_exit_handlers_ran);
  struct sigaction handled {};
  handled.sa_handler = [](int) {};
  ::sigaction(SIGUSR1, &handled, nullptr);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  end_process(end);
}

// An ordinary exit is left to main; an exit abandoning threads skips the exit handlers; an end by
// a signal dies of it, though the process handles it and the thread blocks it.
TEST(EndProcess, EachKindEndsTheProcessAsItSays) {
  EXPECT_EQ(end_process(ExitNormally{7}), 7);
  EXPECT_EXIT(end_with_handlers_armed(ExitAbandoningThreads{7}), ::testing::ExitedWithCode(7),
              "^$");
  EXPECT_EXIT(end_with_handlers_armed(EndBySignal{SIGUSR1}), ::testing::KilledBySignal(SIGUSR1),
              "^$");
}

class ProcessEndRun : public ::testing::Test {
 protected:
  /// Runs the fixture with its cases that end the process, `args` and `env` added.
  Finished run_fixture(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    ChildSetup setup;
    setup.args = std::move(args);
    setup.env = std::move(env);
    setup.env["RUNNER_FIXTURE_ENDS"] = "1";
    setup.env["RUNNER_FIXTURE_PIDS"] = pids_file().string();
    setup.env["TARV_TEST_GRACE_MS"] = "100";
    setup.env["TARV_TEST_UNSTABLE"] = "1";
    setup.env["PATH"] = "/usr/bin:/bin";
    setup.limits = {{RLIMIT_CORE, 0}};
    return test_support::run_child(RUNNER_FIXTURE_PATH, setup);
  }

  std::filesystem::path pids_file() const { return dir_.path() / "pids"; }
  /// The directory the fixture's cases that crash make as their home.
  std::filesystem::path home() const { return dir_.path() / "home"; }

  /// Checks that every tool the fixture's cases started has ended.
  void expect_tools_ended() const {
    std::ifstream pids(pids_file());
    int count = 0;
    for (pid_t pid = 0; pids >> pid; ++count) {
      EXPECT_TRUE(comes_to_end(pid)) << "tool " << pid << " outlived the run";
      ::kill(pid, SIGKILL);
    }
    EXPECT_GT(count, 0) << "no case started its tool";
  }

  /// The files in the scratch directory but the record of tools.
  std::vector<std::string> files_left() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path() != pids_file()) names.push_back(entry.path().filename().string());
    }
    return names;
  }

  test_support::ScratchDir dir_;
};

// A case calls exit(0) while another has failed: the run does not end as a success, says why,
// and ends the tool the case left running.
TEST_F(ProcessEndRun, CaseCallingExitEndsTheRunAsAFailureAndEndsItsTools) {
  const Finished run =
      run_fixture({"--test-threads", "2", "--exact", "fails_with_output", "exits_early"});
  ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
  EXPECT_EQ(run.status, 101);
  EXPECT_NE(run.err.find("error: a case ended the process early: exit was called before the run "
                         "finished\n"),
            std::string::npos)
      << run.err;
  expect_tools_ended();
}

// An uncaught failure and a stack overflow abort the process: the tool of the case goes with it,
// and so does the JUnit file's temporary file.
TEST_F(ProcessEndRun, AbortEndsTheToolsAndLeavesNoTemporaryFile) {
  for (const char* name : {"terminates_holding_a_tool", "overflows_holding_a_tool"}) {
    SCOPED_TRACE(name);
    const Finished run = run_fixture({"--exact", name},
                                     {{"XML_OUTPUT_FILE", (dir_.path() / "report.xml").string()}});
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.status, SIGABRT);
    expect_tools_ended();
    EXPECT_EQ(files_left(), std::vector<std::string>{});
    std::filesystem::remove(pids_file());
  }
}

struct FaultRow {
  const char* name;
  int signal;
};

// A case faults while its tool runs, unknown to the watchdog: the process itself ends the tool
// and unlinks the JUnit file's temporary file before it dies of the fault's own signal, and the
// watchdog removes the case's home. The sanitizers leave the faults to the handlers of the
// program.
TEST_F(ProcessEndRun, FaultsEndTheToolsAndLeaveNoTemporaryFile) {
  const FaultRow table[] = {
      {"writes_through_null_holding_a_tool", SIGSEGV},
      {"reads_past_a_files_end_holding_a_tool", SIGBUS},
      {"divides_by_zero_holding_a_tool", SIGFPE},
      {"runs_an_illegal_instruction_holding_a_tool", SIGILL},
      {"aborts_holding_a_tool", SIGABRT},
  };
  const std::string unhandled = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
  for (const FaultRow& row : table) {
    SCOPED_TRACE(row.name);
    const Finished run = run_fixture({"--exact", row.name},
                                     {{"XML_OUTPUT_FILE", (dir_.path() / "report.xml").string()},
                                      {"ASAN_OPTIONS", unhandled},
                                      {"TSAN_OPTIONS", unhandled}});
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.status, row.signal);
    EXPECT_EQ(run.out, "\nrunning 1 test\n");
    EXPECT_EQ(run.err, "");
    expect_tools_ended();
    EXPECT_TRUE(comes_to_be_removed(home())) << "the case's home outlived the run";
    EXPECT_EQ(files_left(), std::vector<std::string>{});
    std::filesystem::remove(pids_file());
    for (const std::string& name : files_left()) std::filesystem::remove_all(dir_.path() / name);
  }
}

// A fault handler the program had before the runner's still gets the fault, once the tool is
// ended, and the fault still ends the process.
TEST_F(ProcessEndRun, FaultGoesOnToTheProgramsOwnHandlerAfterTheCleanup) {
  const Finished run = run_fixture({"--exact", "writes_through_null_holding_a_tool"},
                                   {{"RUNNER_FIXTURE_OWN_FAULT_HANDLER", "1"},
                                    {"ASAN_OPTIONS", "handle_segv=0"},
                                    {"TSAN_OPTIONS", "handle_segv=0"}});
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.status, SIGSEGV);
  EXPECT_EQ(run.err, "the fixture's own fault handler ran\n");
  expect_tools_ended();
}

struct KilledOutrightRow {
  const char* name;
  /// What the watchdog gets before the runner is killed.
  std::vector<int> sent_to_the_watchdog;
};

/// The standard signals (1 to 31) of a /proc status mask "SigBlk:\t<hex>": the C library's own
/// spawn leaves its two internal real-time signals ignored in whatever it starts, inside the
/// runner or not.
std::uint64_t standard_signals(const std::string& line) {
  return std::stoull(line.substr(line.find('\t') + 1), nullptr, 16) & 0x7fffffffU;
}

// Nothing a case starts, by any means, inherits the runner's signal handling: a program it runs
// starts with no signal blocked or ignored, so that a plain kill ends it as it would anywhere.
TEST_F(ProcessEndRun, ChildrenOfACaseStartWithTheDefaultSignalHandling) {
  if (kThreadSanitized) {
    GTEST_SKIP() << "built with ThreadSanitizer, a case's thread keeps the signals blocked";
  }
  const std::filesystem::path signals = dir_.path() / "signals";
  const Finished run = run_fixture({"--exact", "starts_children_by_every_means"},
                                   {{"RUNNER_FIXTURE_SIGNALS", signals.string()}});
  EXPECT_TRUE(run.exited) << run.out << run.err;
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  std::istringstream lines(test_support::file_bytes(signals));
  for (const char* means : {"fork", "posix_spawn", "system", "popen"}) {
    std::string name, blocked, ignored;
    ASSERT_TRUE(std::getline(lines, name) && std::getline(lines, blocked) &&
                std::getline(lines, ignored));
    EXPECT_EQ(name, means);
    EXPECT_EQ(standard_signals(blocked), 0u) << means << ": " << blocked;
    EXPECT_EQ(standard_signals(ignored), 0u) << means << ": " << ignored;
  }
}

// The runner killed outright gets no chance to end anything: the watchdog it started ends the
// tool's group, unlinks the JUnit file's temporary file and the run's unfinished record file
// (begun when the first case was reported), and removes the case's home for it, even after every
// signal that would end the runner from outside has been sent to the watchdog itself.
TEST_F(ProcessEndRun, ToolsDieWithARunnerKilledOutright) {
  std::vector<int> ending(std::begin(kInterruptSignals), std::end(kInterruptSignals));
  ending.insert(ending.end(), std::begin(kOtherEndingSignals), std::end(kOtherEndingSignals));
  ending.push_back(SIGPIPE);
  const KilledOutrightRow table[] = {{"watchdog left alone", {}},
                                     {"watchdog sent the ending signals", ending}};
  for (const KilledOutrightRow& row : table) {
    SCOPED_TRACE(row.name);
    test_support::ReadyFifo ready(dir_.path() / "ready");
    ChildSetup setup;
    const std::filesystem::path records = dir_.path() / "records";
    setup.args = {"--test-threads", "1", "--exact", "passes", "waits_holding_a_tool"};
    setup.env = {{"RUNNER_FIXTURE_ENDS", "1"},
                 {"RUNNER_FIXTURE_PIDS", pids_file().string()},
                 {"RUNNER_FIXTURE_READY", ready.path().string()},
                 {"XML_OUTPUT_FILE", (dir_.path() / "report.xml").string()},
                 {"TARV_TEST_RECORDS", records.string()},
                 {"PATH", "/usr/bin:/bin"}};
    setup.limits = {{RLIMIT_CORE, 0}};
    setup.while_running = [&](pid_t child) {
      ASSERT_TRUE(ready.next_line(10s).has_value()) << "the case never started its tool";
      EXPECT_FALSE(std::filesystem::is_empty(records)) << "the run began no record file";
      if (!row.sent_to_the_watchdog.empty()) {
        const std::optional<pid_t> watchdog = test_support::watchdog_of(child);
        EXPECT_TRUE(watchdog.has_value()) << "the run has no watchdog";
        for (const int signal : row.sent_to_the_watchdog) ::kill(watchdog.value_or(-1), signal);
      }
      ::kill(child, SIGKILL);
    };
    const Finished run = test_support::run_child(RUNNER_FIXTURE_PATH, setup);
    std::filesystem::remove(ready.path());
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.status, SIGKILL);
    expect_tools_ended();
    EXPECT_TRUE(comes_to_be_removed(home())) << "the case's home outlived the run";
    // The home goes last: by then the temporary files have gone too.
    EXPECT_TRUE(std::filesystem::is_empty(records)) << "the unfinished record file was left";
    std::filesystem::remove(records);
    EXPECT_EQ(files_left(), std::vector<std::string>{});
    std::filesystem::remove(pids_file());
    for (const std::string& name : files_left()) std::filesystem::remove_all(dir_.path() / name);
  }
}

struct LastWordRow {
  const char* format;
  /// How the last line of the report starts, and how the whole report ends.
  const char* last_line_start;
  const char* end;
};

/// The last line of `text`, its line feed included.
std::string last_line(const std::string& text) {
  if (text.size() < 2) return text;
  const std::size_t start = text.rfind('\n', text.size() - 2);
  return start == std::string::npos ? text : text.substr(start + 1);
}

// Fail-fast gives up a case that prints without pause and prints past the capture: not one of
// its lines comes after the run's last record.
TEST_F(ProcessEndRun, NothingReachesStandardOutputAfterTheLastRecord) {
  const LastWordRow table[] = {
      {"pretty", "\n", " filtered out; finished in #.##s\n\n"},
      {"json", "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 0, \"failed\": 1,",
       " }\n"},
  };
  for (const LastWordRow& row : table) {
    SCOPED_TRACE(row.format);
    const Finished run =
        run_fixture({"-Zunstable-options", "--format", row.format, "--fail-fast", "--no-capture",
                     "--test-threads", "2", "--exact", "fails_with_output", "keeps_printing"});
    ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
    EXPECT_EQ(run.status, 101);
    const std::string out = test_support::masked_seconds(run.out, "finished in ");
    const std::string tail = out.substr(out.size() > 400 ? out.size() - 400 : 0);
    EXPECT_TRUE(out.ends_with(row.end)) << tail;
    EXPECT_TRUE(last_line(out).starts_with(row.last_line_start)) << tail;
  }
}

}  // namespace
}  // namespace runner
