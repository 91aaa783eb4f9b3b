// The built suite executable under faults of the tool, of its temporary directory, of its
// golden directory and of its standard output. After every run, whatever its end, no home may
// be left in the run's temporary directory and no process of the fake tool may still live.
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "runner/containment/orphans.hpp"
#include "runner/containment/process_groups.hpp"
#include "runner/core/signal_name.hpp"
#include "suite/entry/golden_registry.hpp"
#include "suite/golden_files/golden_dir.hpp"
#include "testing/child_run.hpp"
#include "testing/fake_tools.hpp"
#include "testing/files.hpp"
#include "testing/normalise.hpp"
#include "testing/ready_fifo.hpp"
#include "testing/report_fakes.hpp"
#include "testing/sanitizers.hpp"
#include "testing/scratch_dir.hpp"
#include "testing/stop_message.hpp"
#include "testing/suite/golden_file_guard.hpp"
#include "testing/suite/golden_transcripts.hpp"
#include "testing/watchdog_process.hpp"

namespace suite {
namespace {

namespace test_support = runner::test_support;

namespace fs = std::filesystem;
using runner::test_support::ChildSetup;
using runner::test_support::Finished;
using runner::test_support::flood_both;
using runner::test_support::GoldenFileGuard;
using runner::test_support::leaving_a_late_writer;
using runner::test_support::ReadyFifo;
using runner::test_support::run_child;
using runner::test_support::ScratchDir;
using runner::test_support::StdoutMode;
using runner::test_support::stop_message;
using runner::test_support::with_placeholder;
using runner::test_support::without_temp_names;
using runner::test_support::write_script;

constexpr uid_t kNobody = 65534;
constexpr std::size_t kFlood = 50 * 1024 * 1024;

/// Whether process `pid` ends (or has ended) within `patience`; one that has ended but is not
/// yet reaped counts as ended. The process need not be a child of the caller.
bool ends_within(pid_t pid, std::chrono::milliseconds patience) {
  // Called directly: this C library's header declares the wrapper without C linkage.
  const int watch = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (watch < 0) return errno == ESRCH;
  // A process descriptor turns readable when the process ends.
  pollfd ended{watch, POLLIN, 0};
  int ready = 0;
  while ((ready = poll(&ended, 1, static_cast<int>(patience.count()))) < 0 && errno == EINTR) {
  }
  close(watch);
  return ready > 0;
}

std::vector<std::string> homes_left_in(const fs::path& dir) {
  std::vector<std::string> homes;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (without_temp_names(name) == ".tmp<random>") homes.push_back(name);
  }
  return homes;
}

/// `text` with the test's own temporary directory `temp` written "<temp>" and the random part of
/// home names masked.
std::string with_temp_masked(std::string text, const fs::path& temp) {
  return without_temp_names(with_placeholder(std::move(text), temp.string(), "<temp>"));
}

/// A report of the suite with its temporary paths masked as by `with_temp_masked`, and the parts
/// that change from run to run (thread ids, the time taken) or between compilers (the column of
/// the call that made the home) replaced.
std::string normalised_report(std::string text, const fs::path& temp) {
  text = test_support::without_columns(test_support::without_thread_ids(std::move(text)));
  return with_temp_masked(test_support::masked_seconds(std::move(text), "finished in "), temp);
}

/// The whole report of a run of golden_stop_all alone that could not make its home in
/// `tmpdir` for `reason`.
std::string home_failure_report(std::string_view tmpdir, std::string_view reason) {
  // The home is the first thing the case's body makes, on the line after its declaration.
  std::uint64_t home_line = 0;
  for (const runner::TestCase* test : golden_registry()) {
    if (test->descriptor.name == "golden_stop_all") home_line = test->descriptor.start_line + 1;
  }
  return "\nrunning 1 test\ntest golden_stop_all ... FAILED\n\nfailures:\n\n"
         "---- golden_stop_all stdout ----\n\n"
         "thread 'golden_stop_all' (<tid>) panicked at tests/golden_tarv.cpp:" +
         std::to_string(home_line) +
         ":<col>:\n"
         "unexpected error: cannot create directory " +
         std::string(tmpdir) + "/.tmp<random>: " + std::string(reason) +
         "\nnote: run with `TARV_TEST_BACKTRACE=1` environment variable to display a backtrace\n"
         "\n\nfailures:\n    golden_stop_all\n\n"
         "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; " +
         test_support::filtered_out(1) + "; finished in #.##s\n\n";
}

/// Whether `text` is exactly one line that starts with "error: ".
bool is_one_error_line(const std::string& text) {
  return text.starts_with("error: ") && text.ends_with("\n") &&
         std::count(text.begin(), text.end(), '\n') == 1;
}

class SuiteFaults : public ::testing::Test {
 protected:
  // What a run leaves behind when it ends becomes a child of this process instead of init's,
  // where `expect_nothing_left` finds it.
  static void SetUpTestSuite() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

  /// Runs the suite with `args` against a fake tool whose shell body is `body`; homes go to
  /// the test's own temporary directory unless `adjust` says otherwise.
  Finished run_suite(std::vector<std::string> args, std::string_view body,
                     const std::function<void(ChildSetup&)>& adjust = {}) {
    const fs::path fake =
        write_script(tools_.path(), "tarv", "echo $$ >> \"$FAKE_PIDS\"\n" + std::string(body));
    ChildSetup setup;
    setup.args = std::move(args);
    setup.env = {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                 {"TARV_BINARY", fake.string()},
                 {"TMPDIR", temp_.path().string()},
                 {"FAKE_PIDS", pids_file().string()}};
    if (adjust) adjust(setup);
    const Finished run = run_child(GOLDEN_TARV_PATH, setup);
    expect_nothing_left(setup);
    return run;
  }

  fs::path pids_file() const { return tools_.path() / "pids"; }

  /// Process ids the fake tool and the children it recorded had.
  std::vector<pid_t> fake_pids() const {
    // A run that never started the tool left no record at all.
    if (!fs::exists(pids_file())) return {};
    std::istringstream lines(test_support::file_bytes(pids_file()));
    std::vector<pid_t> pids;
    for (pid_t pid = 0; lines >> pid;) pids.push_back(pid);
    return pids;
  }

  void expect_nothing_left(const ChildSetup& setup) const {
    fs::path tmpdir = setup.env.at("TMPDIR");
    if (tmpdir.is_relative()) tmpdir = setup.cwd / tmpdir;
    // Homes kept on purpose are the test's own to count.
    const auto keep = setup.env.find("TARV_KEEP_HOMES");
    if (keep == setup.env.end() || keep->second != "always") {
      EXPECT_EQ(homes_left_in(tmpdir), std::vector<std::string>{})
          << "a home was left in " << tmpdir;
    }
    for (const pid_t pid : fake_pids()) {
      // A process that closed its streams may take a moment more to end; the patience is only
      // ever used up by one that outlives the run.
      EXPECT_TRUE(ends_within(pid, std::chrono::seconds(10)))
          << "process " << pid << " of the fake tool outlived the run";
      // The tool led a group of its own: nothing may be left in it either.
      EXPECT_TRUE(runner::group_gone(pid)) << "the group of process " << pid << " outlived the run";
    }
    EXPECT_EQ(runner::live_children(), std::vector<pid_t>{}) << "a process of the run outlived it";
  }

  /// Makes the run go as the unprivileged user when the test runs as root, for whom no mode
  /// holds: the homes' directory becomes that user's, the fake tool and its records open to it.
  void run_unprivileged(ChildSetup& setup) const {
    if (geteuid() != 0) return;
    setup.run_as = kNobody;
    chown(temp_.path().c_str(), kNobody, kNobody);
    chmod(tools_.path().c_str(), 0755);
    std::ofstream{pids_file()};
    chmod(pids_file().c_str(), 0666);
  }

  // Homes go to a memory filesystem where there is one: some tools leave very deep trees.
  ScratchDir temp_{test_support::memory_temp_dir()};
  ScratchDir tools_;
};

TEST_F(SuiteFaults, FiftyMegabytesOnBothStreamsAtOnceAreReadToTheEnd) {
  const Finished passing = run_suite({"--exact", "golden_stop_all"}, flood_both(kFlood));
  ASSERT_TRUE(passing.exited) << "ended by signal " << passing.status;
  EXPECT_EQ(passing.status, 0) << passing.err;
  EXPECT_NE(passing.out.find("test golden_stop_all ... ok\n"), std::string::npos) << passing.out;

  const Finished failing = run_suite({"--exact", "golden_stop_all"}, flood_both(kFlood) + "exit 3");
  ASSERT_TRUE(failing.exited) << "ended by signal " << failing.status;
  EXPECT_EQ(failing.status, 101) << failing.err;
  EXPECT_NE(failing.out.find(":\nassertion `left == right` failed: exit code mismatch for "
                             "stop_all\n  left: 3\n right: 0\n"),
            std::string::npos)
      << failing.out;
}

// The tool writes far past the output limit: the run reads it all (the tool ends), keeps the
// limit's worth, and the failing check says where the output was cut.
TEST_F(SuiteFaults, OutputBeyondTheLimitIsReadButNotKeptAndTheCheckSaysSo) {
  const Finished run = run_suite(
      {"--exact", "golden_list_empty"}, "head -c 100000 /dev/zero; head -c 100000 /dev/zero >&2",
      [](ChildSetup& setup) { setup.env["TARV_TOOL_OUTPUT_LIMIT"] = "1000"; });
  ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
  EXPECT_EQ(run.status, 101);
  const std::string kept_zeros = byte_list(std::string(1000, '\0'));
  EXPECT_NE(run.out.find(":\nassertion `left == right` failed\n  left: " + kept_zeros +
                         "\n right: []\nnote: the output was cut at 1000 bytes "
                         "(TARV_TOOL_OUTPUT_LIMIT); 99000 more bytes were not kept\n"),
            std::string::npos)
      << run.out.substr(0, 2000);
}

struct MemoryBound {
  const char* what;
  const char* output_limit;
  int status;
  const char* in_report;
};

// Under a limit of the address space, a tool that writes hundreds of megabytes must not take the
// process down: within the output limit the run goes on as usual; with a limit the memory cannot
// hold, the allocation that fails stops the case, not the run.
TEST_F(SuiteFaults, FloodUnderAMemoryLimitNeverEndsTheProcess) {
  if (test_support::kSanitized) {
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any limit allows";
  }
  constexpr rlim_t kAddressSpace = rlim_t{768} * 1024 * 1024;
  const MemoryBound table[] = {
      {"within the default output limit", nullptr, 0, "test golden_stop_all ... ok\n"},
      {"with an output limit beyond the memory", "4294967296", 101,
       ":\nfailed to run tarv.sh stop --all: cannot keep the output of "},
  };
  for (const MemoryBound& row : table) {
    SCOPED_TRACE(row.what);
    const Finished run = run_suite({"--exact", "golden_stop_all"}, flood_both(300 * 1024 * 1024),
                                   [&](ChildSetup& setup) {
                                     setup.limits = {{RLIMIT_AS, kAddressSpace}};
                                     if (row.output_limit != nullptr) {
                                       setup.env["TARV_TOOL_OUTPUT_LIMIT"] = row.output_limit;
                                     }
                                   });
    ASSERT_TRUE(run.exited) << "ended by signal " << run.status << "\n" << run.err;
    EXPECT_EQ(run.status, row.status) << run.err;
    EXPECT_NE(run.out.find(row.in_report), std::string::npos) << run.out;
  }
}

struct Timeout {
  const char* variable;
  const char* value;
  const char* after;
};

// A tool that never ends holds its case no longer than the timeout; the report says what it ran,
// for how long, and what it wrote. The run goes on and ends as usual.
TEST_F(SuiteFaults, ToolOutlivingTheTimeoutStopsItsCase) {
  const Timeout table[] = {
      {"TARV_TOOL_TIMEOUT", "1", "1 s"},
      {"TARV_TEST_TOOL_TIMEOUT_MS", "300", "300 ms"},
  };
  for (const Timeout& row : table) {
    SCOPED_TRACE(row.variable);
    const Finished run =
        run_suite({"--exact", "golden_list_empty"}, "echo listing; exec sleep 1000",
                  [&](ChildSetup& setup) { setup.env[row.variable] = row.value; });
    ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
    EXPECT_EQ(run.status, 101);
    const std::string fake = (tools_.path() / "tarv").string();
    EXPECT_NE(run.out.find(":\nfailed to run tarv.sh list: " + fake + " list timed out after " +
                           row.after +
                           " and was stopped\nstandard output until then: listing\n\n"
                           "standard error until then: \n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\ntest result: FAILED. 0 passed; 1 failed;"), std::string::npos);
  }
}

// golden_deliver's receiver: "setup" leaves a process running that the later "deliver" of the
// same case relies on; it lives until the case ends, and not after.
TEST_F(SuiteFaults, ProcessTheToolLeavesLivesUntilItsCaseEnds) {
  const Finished run = run_suite({"--exact", "golden_deliver"}, R"sh(case "$1" in
setup) sleep 1000 </dev/null >/dev/null 2>&1 &
  echo $! > "$HOME/receiver"; echo $! >> "$FAKE_PIDS" ;;
deliver) kill -0 "$(cat "$HOME/receiver")" && echo SENT:recvr >&2 ;;
esac)sh");
  ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, "");
}

// A process the tool leaves keeps writing into the home, and would make it again were it
// removed under it: the case's processes end before the home goes.
TEST_F(SuiteFaults, HomeStillWrittenIntoWhenTheCaseEndsIsRemoved) {
  const Finished run = run_suite({"--exact", "golden_stop_all"},
                                 "(while :; do mkdir -p \"$HOME/d/$$\"; "
                                 "touch \"$HOME/d/$$/f\"; done) </dev/null >/dev/null 2>&1 &\n"
                                 "echo $! >> \"$FAKE_PIDS\"");
  ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, "");
}

// Without its marker the standard error becomes the failure message: its first 64 KiB reach the
// report whole, and the rest is counted, however much the tool wrote.
TEST_F(SuiteFaults, HugeStandardErrorReachesTheReportUpToTheQuotedBound) {
  constexpr std::size_t kMessageBytes = 5 * 1024 * 1024;
  constexpr std::size_t kQuoted = 64 * 1024;
  const Finished run = run_suite({"--exact", "golden_setup"}, flood_both(kMessageBytes));
  ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
  EXPECT_EQ(run.status, 101) << run.err;
  EXPECT_NE(run.out.find(":\nsetup stderr should contain 'READY:testid', got: " +
                         std::string(kQuoted, '\0') + "\n(" +
                         std::to_string(kMessageBytes - kQuoted) + " more bytes not shown)\n"),
            std::string::npos);
  EXPECT_EQ(static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\0')), kQuoted);
  EXPECT_NE(run.out.find("\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; " +
                         test_support::filtered_out(1) + ";"),
            std::string::npos);
}

TEST_F(SuiteFaults, ToolEndedBySignalHasExitCodeMinusOne) {
  for (const char* signal_name : {"KILL", "SEGV"}) {
    SCOPED_TRACE(signal_name);
    const Finished run = run_suite({"--exact", "golden_cleanup_session_empty"},
                                   "ulimit -c 0\nkill -" + std::string(signal_name) + " $$");
    ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
    EXPECT_EQ(run.status, 101);
    EXPECT_NE(run.out.find(":\nassertion `left == right` failed: exit code mismatch for "
                           "cleanup_session_empty\n  left: -1\n right: 0\n"),
              std::string::npos)
        << run.out;
  }
}

struct LeftHome {
  const char* what;
  const char* body;
};

// Each tool leaves its home in a state a plain removal fails on: too deep for a recursion on the
// case's stack or for a descriptor per level, or closed to its own owner. The home still goes,
// and nothing is named as left.
TEST_F(SuiteFaults, HomeTheToolLeftHardToRemoveIsRemovedAllTheSame) {
  const LeftHome table[] = {
      {"20,000 levels deep",
       "perl -e 'chdir $ENV{HOME} or die; for (1..20000) { mkdir \"d\" or die; chdir \"d\" or die "
       "}'"},
      {"directories without read, write or search permission",
       "mkdir -p \"$HOME/a/b\" \"$HOME/c\" && touch \"$HOME/a/b/f\" \"$HOME/c/f\" &&\n"
       "chmod 000 \"$HOME/a/b\" \"$HOME/a\" && chmod 555 \"$HOME/c\""},
      {"the home closed to its owner", "chmod 000 \"$HOME\""},
  };
  for (const LeftHome& row : table) {
    SCOPED_TRACE(row.what);
    const Finished run = run_suite({"--exact", "golden_stop_all"}, row.body,
                                   [&](ChildSetup& setup) { run_unprivileged(setup); });
    if (run.exited && run.status == test_support::kCannotExec) {
      GTEST_SKIP() << "the suite executable cannot be started as an unprivileged user here";
    }
    ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

// With every permission masked the home is still the owner's to use: the tool, running as the
// unprivileged user for whom modes count, reads its settings and writes its state.
TEST_F(SuiteFaults, HomeIsUsableUnderAUmaskThatMasksEverything) {
  const Finished run = run_suite({"--exact", "golden_stop_all"},
                                 "grep -q hooks \"$HOME/.ruvize/settings.json\" && "
                                 "mkdir -p \"$FYR_HOME/tarvery\" && touch \"$FYR_HOME/state\"",
                                 [&](ChildSetup& setup) {
                                   run_unprivileged(setup);
                                   setup.umask = 0777;
                                 });
  if (run.exited && run.status == test_support::kCannotExec) {
    GTEST_SKIP() << "the suite executable cannot be started as an unprivileged user here";
  }
  ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, "");
}

struct LateWriter {
  const char* what;
  const char* late;
  int status;
  const char* in_report;
};

// The tool exits at once but leaves a process behind that holds its streams and writes to them
// only once the tool has exited: what it wrote reaches the report only if the run waits for it.
TEST_F(SuiteFaults, GrandchildHoldingAStreamOpenIsWaitedFor) {
  const LateWriter table[] = {
      {"late marker on stderr", "echo 'No online listeners. Pass --all to include offline.' >&2", 0,
       "test golden_list_empty ... ok\n"},
      {"late bytes on stdout", "echo late", 101,
       ":\nassertion `left == right` failed\n  left: [108, 97, 116, 101, 10]\n right: []\n"},
  };
  for (const LateWriter& row : table) {
    SCOPED_TRACE(row.what);
    const Finished run =
        run_suite({"--exact", "golden_list_empty"},
                  leaving_a_late_writer(tools_.path(), "echo $! >> \"$FAKE_PIDS\"", row.late));
    ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
    EXPECT_EQ(run.status, row.status);
    EXPECT_NE(run.out.find(row.in_report), std::string::npos) << run.out;
  }
}

struct BadTempDir {
  const char* what;
  std::string below_temp;
  const char* reason;
};

TEST_F(SuiteFaults, TemporaryDirectoryThatCannotHoldAHomeStopsTheCase) {
  std::ofstream(temp_.path() / "plain-file") << "not a directory";
  const BadTempDir table[] = {
      {"missing", "missing", "No such file or directory"},
      // Below a regular file: creation fails for root as for anyone else.
      {"below a regular file", "plain-file", "Not a directory"},
  };
  for (const BadTempDir& row : table) {
    SCOPED_TRACE(row.what);
    const Finished run = run_suite(
        {"--exact", "golden_stop_all"}, "exit 0",
        [&](ChildSetup& setup) { setup.env["TMPDIR"] = (temp_.path() / row.below_temp).string(); });
    ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(normalised_report(run.out, temp_.path()),
              home_failure_report("<temp>/" + row.below_temp, row.reason));
    EXPECT_EQ(fake_pids(), std::vector<pid_t>{}) << "the tool ran without a home";
  }
}

// Root may write anywhere, so the run drops to the unprivileged user to meet a directory it
// may not write into.
TEST_F(SuiteFaults, UnwritableTemporaryDirectoryStopsTheCase) {
  const fs::path locked = temp_.path() / "locked";
  fs::create_directory(locked);
  chmod(temp_.path().c_str(), 0711);
  chmod(locked.c_str(), geteuid() == 0 ? 0755 : 0555);
  const Finished run = run_suite({"--exact", "golden_stop_all"}, "exit 0", [&](ChildSetup& setup) {
    setup.env["TMPDIR"] = locked.string();
    if (geteuid() == 0) setup.run_as = kNobody;
  });
  if (run.exited && run.status == test_support::kCannotExec) {
    GTEST_SKIP() << "the suite executable cannot be started as an unprivileged user here";
  }
  ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(normalised_report(run.out, temp_.path()),
            home_failure_report("<temp>/locked", "Permission denied"));
}

TEST_F(SuiteFaults, RelativeTemporaryDirectoryIsMadeAbsolute) {
  fs::create_directory(temp_.path() / "relative");
  const fs::path record = tools_.path() / "home";
  const Finished run = run_suite({"--exact", "golden_stop_all"},
                                 "printf %s \"$HOME\" > \"$HOME_RECORD\"", [&](ChildSetup& setup) {
                                   setup.cwd = temp_.path();
                                   setup.env["TMPDIR"] = "relative";
                                   setup.env["HOME_RECORD"] = record.string();
                                 });
  ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(with_temp_masked(test_support::file_bytes(record), temp_.path()),
            "<temp>/relative/.tmp<random>");
}

struct BrokenStdout {
  const char* what;
  StdoutMode mode;
  bool with_log = false;
};

TEST_F(SuiteFaults, StandardOutputThatFailsEndsTheRunWithTheErrorLine) {
  const BrokenStdout table[] = {
      {"closed", StdoutMode::Closed},
      // The log file must not take the free descriptor 1 and receive the report instead.
      {"closed, with a log file", StdoutMode::Closed, true},
      {"pipe closed after the first line", StdoutMode::PipeClosedAfterFirstLine},
      {"full device", StdoutMode::DevFull},
  };
  // The tool waits for the gate, so the case's result is written only once the reader of a
  // pipe has certainly gone.
  const fs::path gate = tools_.path() / "gate";
  for (const BrokenStdout& row : table) {
    SCOPED_TRACE(row.what);
    fs::remove(gate);
    if (row.mode != StdoutMode::PipeClosedAfterFirstLine) std::ofstream{gate};
    std::vector<std::string> args = {"--exact", "golden_stop_all"};
    const fs::path log = temp_.path() / "log";
    if (row.with_log) args.insert(args.end(), {"--logfile", log.string()});
    const Finished run =
        run_suite(args, "while [ ! -e \"$GATE\" ]; do sleep 0.01; done", [&](ChildSetup& setup) {
          setup.stdout_mode = row.mode;
          setup.env["GATE"] = gate.string();
          setup.after_close = [&] { std::ofstream{gate}; };
        });
    ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
    EXPECT_EQ(run.status, 101);
    EXPECT_TRUE(is_one_error_line(run.err)) << run.err;
    if (row.with_log) {
      EXPECT_EQ(test_support::file_bytes(log), "");
    }
  }
}

struct EarlyEnd {
  const char* what;
  std::vector<std::string> args;
  bool list_fails;
  StdoutMode mode = StdoutMode::File;
};

// The run ends early while golden_stop_all's tool still runs: fail-fast after the other case
// failed, or a report or log that can no longer be written after the other case passed. The
// running tool's group is ended and its home removed before the process ends.
TEST_F(SuiteFaults, RunEndingEarlyEndsTheToolsStillRunningAndRemovesTheirHomes) {
  const EarlyEnd table[] = {
      {"fail-fast", {"-Zunstable-options", "--fail-fast"}, true},
      {"report into a pipe closed after the first line",
       {},
       false,
       StdoutMode::PipeClosedAfterFirstLine},
      {"log file on a full device", {"--logfile", "/dev/full"}, false},
  };
  for (const EarlyEnd& row : table) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--test-threads", "2", "golden_list_empty", "golden_stop_all"});
    const std::string list_part = row.list_fails
                                      ? "exit 3"
                                      : "echo 'No online listeners. Pass --all to include "
                                        "offline.' >&2";
    const Finished run =
        run_suite(args, "case \"$1\" in\nlist) " + list_part + " ;;\n*) exec sleep 1000 ;;\nesac",
                  [&](ChildSetup& setup) {
                    setup.stdout_mode = row.mode;
                    setup.env["TARV_TEST_UNSTABLE"] = "1";
                  });
    ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
    EXPECT_EQ(run.status, 101);
    if (row.list_fails) {
      EXPECT_NE(run.out.find("test golden_list_empty ... FAILED\n"), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find("golden_stop_all ..."), std::string::npos) << run.out;
    } else {
      EXPECT_TRUE(is_one_error_line(run.err)) << run.err;
    }
  }
}

// The tool starts a process in a session of its own, out of its group, that ignores SIGTERM,
// and exits once that process is set up. The run becomes that process's parent when the tool
// ends, and ends it when the run ends.
TEST_F(SuiteFaults, ProcessEscapingItsGroupIsEndedWithTheRun) {
  const Finished run =
      run_suite({"--exact", "golden_stop_all"},
                "mkfifo \"$HOME/ready\"\n"
                "setsid sh -c 'trap \"\" TERM; echo $$ > \"$0\"; exec sleep 1000' \"$HOME/ready\" "
                "</dev/null >/dev/null 2>&1 &\n"
                "read escaped < \"$HOME/ready\"; echo $escaped >> \"$FAKE_PIDS\"",
                [](ChildSetup& setup) { setup.env["TARV_TEST_GRACE_MS"] = "100"; });
  ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, "");
}

struct HiddenProcess {
  const char* what;
  /// The shell text of the process the tool leaves, in a session of its own, started as
  /// `"$0" hide <depth>`; the tool waits until it has made "$HOME/hidden".
  const char* hide;
};

// The tool leaves processes that hide from the run's end: in a chain of sessions deeper than a
// few rounds reach, as a process that starts a copy of itself when asked to end, as a writer
// that makes the home again after it was removed. None of them outlives the run, no home stays,
// and the run ends as it would have.
TEST_F(SuiteFaults, ProcessesHiddenFromTheRunsEndAreEndedAndTheirHomesRemoved) {
  const HiddenProcess table[] = {
      {"a chain of seven sessions, each ignoring SIGTERM",
       "trap '' TERM\n"
       "if [ \"$2\" -gt 0 ]; then setsid \"$0\" hide $(($2 - 1)) </dev/null >/dev/null 2>&1 &\n"
       "else touch \"$HOME/hidden\"; fi\n"
       "exec sleep 1000"},
      {"a process that starts a copy of itself on SIGTERM",
       "trap 'setsid \"$0\" hide 0 </dev/null >/dev/null 2>&1 & exit 0' TERM\n"
       "touch \"$HOME/hidden\"\nwhile :; do sleep 0.05; done"},
      {"a writer that makes the home again",
       "home=$HOME\nwhile :; do mkdir -p \"$home/again\"; touch \"$home/hidden\"; sleep 0.01; "
       "done"},
  };
  for (const HiddenProcess& row : table) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(pids_file());
    const Finished run =
        run_suite({"--exact", "golden_stop_all"},
                  "case \"$1\" in\nhide)\n" + std::string(row.hide) +
                      "\n;;\n*) setsid \"$0\" hide 6 </dev/null >/dev/null 2>&1 &\n"
                      "while [ ! -e \"$HOME/hidden\" ]; do sleep 0.01; done ;;\nesac",
                  [](ChildSetup& setup) { setup.env["TARV_TEST_GRACE_MS"] = "100"; });
    ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_GE(fake_pids().size(), 2U) << "the tool left no process";
  }
}

struct InterruptRow {
  const char* what;
  int signal;
  const char* name;
  std::vector<std::string> format_args;
  const char* checker;
};

// golden_setup's tool says it is ready, then waits; the run is interrupted. The tool's group gets
// the same signal (the tool records it and exits 130), the case is reported as usual, the case
// never started is not, the report is a whole document, and the process ends by the signal.
TEST_F(SuiteFaults, InterruptPassesTheSignalToTheToolsAndEndsTheRunCleanly) {
  const InterruptRow table[] = {
      {"SIGINT, pretty", SIGINT, "SIGINT", {}, nullptr},
      {"SIGTERM, JSON lines",
       SIGTERM,
       "SIGTERM",
       {"-Zunstable-options", "--format", "json"},
       "jq -e -s '.[-1].type == \"suite\" and .[-1].failed == 1'"},
      {"SIGHUP, JUnit",
       SIGHUP,
       "SIGHUP",
       {"-Zunstable-options", "--format", "junit"},
       "xmllint --noout"},
  };
  for (const InterruptRow& row : table) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(tools_.path() / "got");
    ReadyFifo ready(tools_.path() / "ready");
    std::vector<std::string> args = row.format_args;
    args.insert(args.end(), {"--test-threads", "1", "golden_setup", "golden_stop_all"});
    const Finished run =
        run_suite(args,
                  "trap 'echo got $1 >> \"$GOT\"; exit 130' INT TERM HUP\n"
                  "echo ready > \"$READY\"\nwhile :; do sleep 0.01; done",
                  [&](ChildSetup& setup) {
                    setup.env["READY"] = ready.path().string();
                    setup.env["GOT"] = (tools_.path() / "got").string();
                    setup.env["TARV_TEST_UNSTABLE"] = "1";
                    setup.while_running = [&](pid_t child) {
                      ASSERT_TRUE(ready.next_line(std::chrono::seconds(10)).has_value());
                      kill(child, row.signal);
                    };
                  });
    std::filesystem::remove(ready.path());
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.status, row.signal);
    EXPECT_EQ(run.err,
              "error: run interrupted by " + std::string(row.name) + "; 1 test did not run\n");
    EXPECT_EQ(test_support::file_bytes(tools_.path() / "got"), "got setup\n")
        << "the tool never got the signal";
    if (row.checker == nullptr) {
      EXPECT_NE(run.out.find("test golden_setup ... FAILED\n"), std::string::npos) << run.out;
      EXPECT_NE(run.out.find(":\nassertion `left == right` failed: exit code mismatch for setup\n"
                             "  left: 130\n right: 0\n"),
                std::string::npos)
          << run.out;
      // Both cases named were selected, the one that never started too.
      EXPECT_NE(run.out.find("\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; " +
                             test_support::filtered_out(2) + ";"),
                std::string::npos)
          << run.out;
      EXPECT_EQ(run.out.find("golden_stop_all"), std::string::npos) << run.out;
    } else {
      const auto checked = test_support::run_checker(row.checker, run.out);
      EXPECT_EQ(checked.status, 0) << checked.output << run.out;
    }
  }
}

struct BlessRow {
  const char* what;
  const char* mode;
  int signal;
  const char* closing;
};

// Ctrl-C or a timeout's SIGTERM while golden files are being blessed: the tool dies by the
// signal passed on, and what it left (no exit code at all) is written nowhere. The case says
// which signal ended its tool, offers nothing to accept, and the count is of what was written.
TEST_F(SuiteFaults, InterruptWhileBlessingWritesNoGoldenFile) {
  const BlessRow table[] = {
      {"overwrite, SIGTERM", "overwrite", SIGTERM, "TARV_GOLDEN=overwrite wrote 0 golden files\n"},
      {"new, SIGINT", "new", SIGINT,
       "TARV_GOLDEN=new wrote 0 pending golden files; `make accept` moves them over the golden "
       "files\n"},
  };
  for (const BlessRow& row : table) {
    SCOPED_TRACE(row.what);
    const GoldenFileGuard golden("setup.exitcode");
    ReadyFifo ready(tools_.path() / "ready");
    const Finished run =
        run_suite({"--exact", "golden_setup"}, "echo ready > \"$READY\"\nexec sleep 1000",
                  [&](ChildSetup& setup) {
                    setup.env["READY"] = ready.path().string();
                    setup.env["TARV_GOLDEN"] = row.mode;
                    setup.env["TARV_TEST_GRACE_MS"] = "200";
                    setup.while_running = [&](pid_t child) {
                      ASSERT_TRUE(ready.next_line(std::chrono::seconds(10)));
                      kill(child, row.signal);
                    };
                  });
    std::filesystem::remove(ready.path());
    EXPECT_TRUE(golden.unchanged()) << "the killed run was written into the golden file";
    EXPECT_FALSE(fs::exists(golden.pending())) << "the killed run was left as a pending file";
    std::error_code ignored;
    fs::remove(golden.pending(), ignored);
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.status, row.signal);
    EXPECT_EQ(run.err, std::string(row.closing) + "error: run interrupted by " +
                           runner::signal_name(row.signal) + "; 0 tests did not run\n");
    EXPECT_NE(run.out.find("test golden_setup ... FAILED\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the tool was ended by signal " + std::to_string(row.signal) + " (" +
                           runner::signal_name(row.signal) +
                           "): a run that did not finish by itself is never accepted\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("accept this result"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("make accept"), std::string::npos) << run.out;
  }
}

// Fail-fast ends the run while golden_stop_all's tool runs; the runner's SIGTERM makes that tool
// exit 7 as if by itself. The case is given up with the run: nothing it still does is written,
// and the closing count, after the last record, is the truth.
TEST_F(SuiteFaults, FailFastWhileBlessingWritesNothingAfterTheEnd) {
  const GoldenFileGuard golden("stop_all.exitcode");
  const Finished run = run_suite(
      {"-Zunstable-options", "--fail-fast", "--test-threads", "2", "golden_list_empty",
       "golden_stop_all"},
      "case \"$1\" in\nlist) exit 0 ;;\n*) trap 'exit 7' TERM\nsleep 1000 & wait ;;\nesac",
      [](ChildSetup& setup) {
        setup.env["TARV_TEST_UNSTABLE"] = "1";
        setup.env["TARV_GOLDEN"] = "overwrite";
        setup.env["TARV_TEST_GRACE_MS"] = "500";
      });
  EXPECT_TRUE(golden.unchanged()) << "an abandoned case wrote its golden file";
  ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, "TARV_GOLDEN=overwrite wrote 0 golden files\n");
  EXPECT_NE(run.out.find("test golden_list_empty ... FAILED\n"), std::string::npos) << run.out;
}

// A tool that ignores the interrupt gets SIGKILL after the grace, and a second signal ends
// everything at once however long the grace is.
TEST_F(SuiteFaults, ToolsThatIgnoreTheInterruptAreKilled) {
  struct Row {
    const char* what;
    const char* grace_ms;
    std::vector<int> signals;
    const char* err;
    int ends_by;
  };
  const Row table[] = {
      {"after the grace",
       "1000",
       {SIGINT},
       "error: run interrupted by SIGINT; 0 tests did not run\n",
       SIGINT},
      {"at the second signal",
       "30000",
       {SIGINT, SIGTERM},
       "error: interrupted again by SIGTERM; ending at once\n",
       SIGTERM},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    ReadyFifo ready(tools_.path() / "ready");
    const Finished run =
        run_suite({"--exact", "golden_stop_all"},
                  "trap 'echo got-int > \"$READY\"' INT\ntrap '' TERM\necho ready > \"$READY\"\n"
                  "while :; do sleep 0.01; done",
                  [&](ChildSetup& setup) {
                    setup.env["READY"] = ready.path().string();
                    setup.env["TARV_TEST_GRACE_MS"] = row.grace_ms;
                    setup.while_running = [&](pid_t child) {
                      ASSERT_TRUE(ready.next_line(std::chrono::seconds(10)).has_value());
                      kill(child, row.signals.front());
                      // The tool says it got the signal passed on: the run has taken the first one.
                      ASSERT_EQ(ready.next_line(std::chrono::seconds(10)), "got-int");
                      for (std::size_t i = 1; i < row.signals.size(); ++i)
                        kill(child, row.signals[i]);
                    };
                  });
    std::filesystem::remove(ready.path());
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.status, row.ends_by);
    EXPECT_EQ(run.err, row.err);
    EXPECT_LT(run.elapsed, std::chrono::seconds(10));
  }
}

struct KilledOutrightRow {
  const char* keep_homes;
  std::size_t homes_kept;
};

// The runner killed outright, its second case holding a tool, a home and a process that left
// the tool's session, after the first case's tool left one too and ended: its watchdog kills
// both (the one whose parent still runs, and the one handed to the runner when its parent
// ended) and removes the home, unless the homes are to be kept.
TEST_F(SuiteFaults, RunnerKilledOutrightLeavesNoToolNoEscapeeAndNoHome) {
  const KilledOutrightRow table[] = {{"never", 0}, {"always", 2}};
  for (const KilledOutrightRow& row : table) {
    SCOPED_TRACE(row.keep_homes);
    const ScratchDir homes(test_support::memory_temp_dir());
    ReadyFifo ready(tools_.path() / "ready");
    const fs::path first_done = tools_.path() / "first-done";
    const Finished run = run_suite(
        {"--test-threads", "1", "--exact", "golden_setup", "golden_stop_all"},
        "recorded=$(wc -l < \"$FAKE_PIDS\")\n"
        "setsid sh -c 'echo $$ >> \"$FAKE_PIDS\"; exec sleep 1000' </dev/null >/dev/null 2>&1 &\n"
        "while [ \"$(wc -l < \"$FAKE_PIDS\")\" -le \"$recorded\" ]; do sleep 0.01; done\n"
        "if [ ! -e \"$FIRST_DONE\" ]; then : > \"$FIRST_DONE\"; exit 0; fi\n"
        "echo ready > \"$READY\"\nwhile :; do sleep 0.01; done",
        [&](ChildSetup& setup) {
          setup.env["READY"] = ready.path().string();
          setup.env["FIRST_DONE"] = first_done.string();
          setup.env["TARV_KEEP_HOMES"] = row.keep_homes;
          setup.env["TMPDIR"] = homes.path().string();
          setup.while_running = [&](pid_t child) {
            ASSERT_TRUE(ready.next_line(std::chrono::seconds(10)).has_value());
            const std::optional<pid_t> watchdog = test_support::watchdog_of(child);
            ASSERT_TRUE(watchdog.has_value()) << "the run has no watchdog";
            kill(child, SIGKILL);
            EXPECT_TRUE(ends_within(*watchdog, std::chrono::seconds(10)))
                << "the watchdog did not finish";
          };
        });
    fs::remove(ready.path());
    fs::remove(first_done);
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.status, SIGKILL);
    EXPECT_EQ(fake_pids().size(), 4U) << "the tool did not run twice";
    EXPECT_EQ(homes_left_in(homes.path()).size(), row.homes_kept) << run.out;
    fs::remove(pids_file());
  }
}

TEST_F(SuiteFaults, LogFileInAMissingDirectoryFailsBeforeTheRunStarts) {
  const std::string log = (temp_.path() / "missing" / "log").string();
  const Finished run = run_suite({"--logfile", log, "--exact", "golden_stop_all"}, "exit 0");
  ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.out, "warning: `--logfile` is deprecated");  // and no "running"
  EXPECT_TRUE(is_one_error_line(run.err)) << run.err;
  EXPECT_EQ(fake_pids(), std::vector<pid_t>{});
}

// The project's golden directory is fixed at build time, so these checks read a golden
// directory of the test's own that cannot be read.
TEST(UnreadableGoldenDir, DirectoryInPlaceOfAFileStopsEveryCheckThatReadsIt) {
  const ScratchDir scratch;
  const fs::path not_a_dir = scratch.path() / "golden";
  std::ofstream(not_a_dir) << "";
  const GoldenDir golden(not_a_dir);
  const ToolOutput output{0, "", ""};
  EXPECT_EQ(stop_message([&] { golden.check_exit_code("setup", output); }),
            "Failed to read " + (not_a_dir / "setup.exitcode").string() + ": Not a directory");
  EXPECT_EQ(stop_message([&] { golden.check_stdout("list_empty", output); }),
            "Failed to read " + (not_a_dir / "list_empty.stdout").string() + ": Not a directory");
}

TEST(UnreadableGoldenDirDeathTest, DirectoryWithoutPermissionsStopsTheCheck) {
  const ScratchDir scratch;
  const fs::path locked = scratch.path() / "golden";
  fs::create_directory(locked);
  std::ofstream(locked / "setup.exitcode") << "0\n";
  chmod(scratch.path().c_str(), 0711);
  chmod(locked.c_str(), 0);
  // Root reads through any mode, so the check runs in a child that gave up its privileges.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
          _exit(2);
        }
        const std::string message = stop_message([&] {
          GoldenDir(locked).check_exit_code("setup", {0, "", ""});
        });
        std::fprintf(stderr, "[%s]\n", message.c_str());
        _exit(0);
      },
      ::testing::ExitedWithCode(0),
      "\\[Failed to read " + (locked / "setup.exitcode").string() + ": Permission denied\\]");
}

}  // namespace
}  // namespace suite
