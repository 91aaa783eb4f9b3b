#include "suite/tool_runs/tool_run.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>

#include "runner/containment/case_tag.hpp"
#include "runner/containment/containment_ledger.hpp"
#include "runner/containment/process_groups.hpp"
#include "suite/settings/suite_settings.hpp"
#include "testing/fake_tools.hpp"
#include "testing/files.hpp"
#include "testing/scratch_dir.hpp"
#include "testing/suite/suite_settings_scopes.hpp"

namespace suite {
namespace {

namespace test_support = runner::test_support;

using runner::test_support::kLateWriterPrelude;
using runner::test_support::leaving_a_late_writer;
using runner::test_support::ScratchDir;
using runner::test_support::write_script;

class ToolRun : public ::testing::Test {
 protected:
  /// Runs a script with `body` directly, as the suite runs the tool, in the home "/h".
  ToolOutput run_script(std::string_view body) {
    const auto tool = write_script(scratch_.path(), "tool", body);
    RunResult result = run(tool_command_for("/h", tool));
    EXPECT_TRUE(std::holds_alternative<ToolOutput>(result))
        << std::get<LaunchError>(result).description;
    return std::holds_alternative<ToolOutput>(result) ? std::get<ToolOutput>(result) : ToolOutput{};
  }

  ScratchDir scratch_;
};

TEST_F(ToolRun, ToolWithoutOutputYieldsEmptyStreamsAndItsExitCode) {
  const ToolOutput output = run_script("exit 7");
  EXPECT_EQ(exit_code(output), 7);
  EXPECT_EQ(output.stdout_bytes, "");
  EXPECT_EQ(output.stderr_bytes, "");
  EXPECT_EQ(exit_code(run_script("exit 255")), 255);
}

TEST_F(ToolRun, KeepsTheTwoStreamsApart) {
  const ToolOutput output = run_script("printf 'to out\\n'; printf 'to err\\n' >&2; exit 3");
  EXPECT_EQ(exit_code(output), 3);
  EXPECT_EQ(output.stdout_bytes, "to out\n");
  EXPECT_EQ(output.stderr_bytes, "to err\n");
}

TEST_F(ToolRun, StandardInputEndsAtOnce) {
  const ToolOutput output = run_script("cat; echo read-to-end >&2");
  EXPECT_EQ(exit_code(output), 0);
  EXPECT_EQ(output.stdout_bytes, "");
  EXPECT_EQ(output.stderr_bytes, "read-to-end\n");
}

TEST_F(ToolRun, ChildEndedBySignalYieldsMinusOne) {
  EXPECT_EQ(exit_code(run_script("kill -KILL $$")), -1);
  // A signal a process sends itself arrives before `kill` returns, so the exit is never reached;
  // were it reached, the code would read 0.
  EXPECT_EQ(exit_code(run_script("kill -TERM $$; exit 0")), -1);
}

// Several megabytes on one stream while the other is still open: a run that read the streams
// one after the other would stall here for ever.
TEST_F(ToolRun, DrainsBothStreamsAtTheSameTime) {
  const ToolOutput err_first =
      run_script("head -c 3000000 /dev/zero >&2; head -c 2000000 /dev/zero");
  EXPECT_EQ(err_first.stderr_bytes.size(), 3000000u);
  EXPECT_EQ(err_first.stdout_bytes.size(), 2000000u);
  const ToolOutput out_first =
      run_script("head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2");
  EXPECT_EQ(out_first.stdout_bytes.size(), 3000000u);
  EXPECT_EQ(out_first.stderr_bytes.size(), 2000000u);
}

// "late" is written only after the tool has exited, so a run that stopped reading at the tool's
// exit would miss it.
TEST_F(ToolRun, WaitsUntilALeftoverProcessClosesTheStream) {
  const ToolOutput output =
      run_script(leaving_a_late_writer(scratch_.path(), "echo early", "echo late"));
  EXPECT_EQ(exit_code(output), 0);
  EXPECT_EQ(output.stdout_bytes, "early\nlate\n");
  EXPECT_EQ(output.stderr_bytes, std::string(kLateWriterPrelude, '\0'));
}

// The suite blocks and ignores signals of its own (the run takes interrupts on a thread of its
// own); the tool must start as programs expect: leading a group of its own, nothing blocked,
// nothing ignored.
TEST_F(ToolRun, ToolLeadsAGroupOfItsOwnWithDefaultSignalHandling) {
  sigset_t suite_blocks, previous_mask;
  sigemptyset(&suite_blocks);
  sigaddset(&suite_blocks, SIGINT);
  sigaddset(&suite_blocks, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &suite_blocks, &previous_mask);
  struct sigaction ignore {
  }, previous_action{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, &previous_action);
  // The tool's own process reads its state: a shell blocks signals around each fork it makes,
  // so its children could not tell.
  const ToolOutput output = run_script("echo $$; exec cat /proc/self/stat /proc/self/status");
  sigaction(SIGTERM, &previous_action, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);

  std::istringstream lines(output.stdout_bytes);
  std::string pid, stat, line, blocked, ignored;
  std::getline(lines, pid);
  std::getline(lines, stat);
  while (std::getline(lines, line)) {
    if (line.starts_with("SigBlk:\t")) blocked = line.substr(8);
    if (line.starts_with("SigIgn:\t")) ignored = line.substr(8);
  }
  // "pid (name) state ppid pgrp ...".
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::string state, parent, group;
  fields >> state >> parent >> group;
  EXPECT_EQ(group, pid) << output.stdout_bytes;
  EXPECT_NE(group, std::to_string(getpgrp()));
  EXPECT_EQ(blocked, "0000000000000000");
  // Signals 32 and 33 are the C library's own, which its posix_spawn leaves ignored; no program
  // of this C library can use them.
  constexpr std::uint64_t kLibraryOwn = (std::uint64_t{1} << 31) | (std::uint64_t{1} << 32);
  EXPECT_EQ(std::stoull(ignored, nullptr, 16) & ~kLibraryOwn, 0U) << ignored;
}

TEST_F(ToolRun, OutputBeyondTheLimitIsDrainedAndCounted) {
  SuiteSettings limited = suite_settings();
  limited.tool_output_limit = 1000;
  const test_support::ScopedSuiteSettings settings(limited);
  const ToolOutput output = run_script("head -c 300000 /dev/zero; head -c 2000 /dev/zero >&2");
  EXPECT_EQ(exit_code(output), 0);
  EXPECT_EQ(output.stdout_bytes, std::string(1000, '\0'));
  EXPECT_EQ(output.stdout_dropped, 299000U);
  EXPECT_EQ(output.stderr_bytes, std::string(1000, '\0'));
  EXPECT_EQ(output.stderr_dropped, 1000U);
}

// What the tool leaves running belongs to the case that ran it, and ends when the case does.
TEST_F(ToolRun, ProcessTheToolLeavesRunningLivesUntilTheCaseEnds) {
  const runner::CaseTag scope;
  const ToolOutput output = run_script("sleep 1000 </dev/null >/dev/null 2>&1 & echo $!");
  const pid_t left = std::stoi(output.stdout_bytes);
  EXPECT_EQ(kill(left, 0), 0) << "the process ended with the run";
  runner::containment_ledger().end_case_groups(scope.id());
  EXPECT_TRUE(runner::group_gone(left));
}

struct HungTool {
  const char* what;
  const char* body;
  const char* out_so_far;
  bool ignores_sigterm;
};

// Each tool holds its run past the timeout: the run ends its group and says what the tool had
// written; one that ignores SIGTERM takes the grace, then SIGKILL.
TEST_F(ToolRun, RunNotFinishedAtTheTimeoutEndsItsGroupAndShowsWhatItWrote) {
  const HungTool table[] = {
      {"never ends", "echo partial; echo oops >&2; exec sleep 1000", "partial\n", false},
      {"leaves a process holding its output",
       "echo partial; echo oops >&2; sleep 1000 & echo $$ > \"$LEFT\"", "partial\n", false},
      {"ignores SIGTERM", "trap '' TERM; echo oops >&2; exec sleep 1000", "", true},
  };
  SuiteSettings timed = suite_settings();
  timed.tool_timeout = std::chrono::milliseconds(200);
  const std::filesystem::path left_record = scratch_.path() / "left";
  const test_support::ScopedSuiteSettings settings(
      test_support::with_tool_variable(timed, "LEFT", left_record.string()));
  const runner::Duration grace = runner::containment_ledger().grace();
  runner::containment_ledger().set_grace(std::chrono::milliseconds(300));
  for (const HungTool& row : table) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(left_record);
    const auto tool = write_script(scratch_.path(), "tool", row.body);
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = run(tool_command_for("/h", tool).add_arg("list"));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(std::holds_alternative<LaunchError>(result));
    EXPECT_EQ(std::get<LaunchError>(result).description,
              tool.string() + " list timed out after 200 ms and was stopped\n" +
                  "standard output until then: " + row.out_so_far +
                  "\nstandard error until then: oops\n");
    EXPECT_GE(took, std::chrono::milliseconds(row.ignores_sigterm ? 500 : 200));
    EXPECT_LT(took, std::chrono::seconds(row.ignores_sigterm ? 5 : 3));
    if (std::filesystem::exists(left_record)) {
      EXPECT_TRUE(runner::group_gone(std::stoi(test_support::file_bytes(left_record))))
          << "the process the tool left outlived the timeout";
    }
  }
  runner::containment_ledger().set_grace(grace);
}

// A tool that wrote far more than a report can hold before it timed out: its description
// quotes the first 64 KiB of each stream and counts the rest, kept or not.
TEST_F(ToolRun, TimeoutDescriptionQuotesTheFirstSixtyFourKibibytesOfEachStream) {
  SuiteSettings timed = suite_settings();
  timed.tool_timeout = std::chrono::milliseconds(300);
  timed.tool_output_limit = 100000;
  const test_support::ScopedSuiteSettings settings(timed);
  const auto tool = write_script(scratch_.path(), "tool",
                                 "head -c 200000 /dev/zero | tr '\\0' o\n"
                                 "head -c 70000 /dev/zero | tr '\\0' e >&2\n"
                                 "exec sleep 1000");
  const RunResult result = run(tool_command_for("/h", tool));
  ASSERT_TRUE(std::holds_alternative<LaunchError>(result));
  EXPECT_EQ(std::get<LaunchError>(result).description,
            tool.string() + " timed out after 300 ms and was stopped\n" +
                "standard output until then: " + std::string(64 * 1024, 'o') +
                "\n(34464 more bytes not shown)\n(100000 more bytes were not kept)\n"
                "standard error until then: " +
                std::string(64 * 1024, 'e') + "\n(4464 more bytes not shown)");
}

TEST_F(ToolRun, InterruptedRunStartsNoTool) {
  runner::containment_ledger().interrupt(0);
  const auto tool = write_script(scratch_.path(), "tool", "touch ran");
  const RunResult result = run(tool_command_for("/h", tool));
  runner::containment_ledger().reopen();
  ASSERT_TRUE(std::holds_alternative<LaunchError>(result));
  EXPECT_EQ(std::get<LaunchError>(result).description,
            "cannot start " + tool.string() + ": the run was interrupted");
  EXPECT_FALSE(std::filesystem::exists("ran"));
}

TEST_F(ToolRun, MissingProgramIsALaunchError) {
  const auto missing = scratch_.path() / "no-such-tool";
  const RunResult result = run(tool_command_for("/h", missing));
  ASSERT_TRUE(std::holds_alternative<LaunchError>(result));
  EXPECT_EQ(std::get<LaunchError>(result).description,
            "cannot start " + missing.string() + ": No such file or directory");
  EXPECT_TRUE(std::holds_alternative<LaunchError>(run(tool_command_for("/h", ""))));
}

TEST_F(ToolRun, ChildGetsTheSuitesEnvironmentWithTheAdditionsReplacingSameNames) {
  const test_support::ScopedSuiteSettings settings(test_support::with_tool_variable(
      test_support::with_tool_variable(SuiteSettings{}, "SUITE_TEST_KEPT", "kept value"),
      "FYR_HOME", "/somewhere/else"));
  const ToolOutput output = run_script(
      R"(printf '%s|' "$HOME" "$USERPROFILE" "$FYR_HOME" "$TARV" "$LIVE" "$SUITE_TEST_KEPT"
env | grep -c '^FYR_HOME=')");
  const std::string tool = (scratch_.path() / "tool").string();
  EXPECT_EQ(output.stdout_bytes, "/h|/h|/h/.fyr|" + tool + "|" + tool + " live|kept value|1\n");
}

TEST_F(ToolRun, PipelineRunsTheToolThroughBashEvenWithShellCharactersInItsPath) {
  const auto odd_dir = scratch_.path() / "my proj's $dir";
  std::filesystem::create_directories(odd_dir);
  const auto tool = write_script(odd_dir, "tarv", R"(printf '%s ' "$@"; cat)");
  const RunResult result = run(pipeline_command(
      "/h", "echo 'hello world' | " + shell_quote(tool.string()) + " deliver r s"));
  ASSERT_TRUE(std::holds_alternative<ToolOutput>(result));
  const auto& output = std::get<ToolOutput>(result);
  EXPECT_EQ(exit_code(output), 0);
  EXPECT_EQ(output.stdout_bytes, "deliver r s hello world\n");
}

TEST_F(ToolRun, PipelineExitStatusIsTheTools) {
  const auto tool = write_script(scratch_.path(), "tarv", "cat >/dev/null; exit 4");
  const RunResult result = run(pipeline_command("/h", "echo msg | " + shell_quote(tool.string())));
  ASSERT_TRUE(std::holds_alternative<ToolOutput>(result));
  EXPECT_EQ(exit_code(std::get<ToolOutput>(result)), 4);
}

// A startup file the suite was started with would run before every pipeline and could end it
// (here with 7): the pipeline's own status stands, and nothing below it sees the variables.
TEST_F(ToolRun, PipelineIgnoresTheCallersShellStartupFiles) {
  const auto startup = scratch_.path() / "startup";
  std::ofstream(startup) << "exit 7\n";
  SuiteSettings with_startup = SuiteSettings{};
  for (const std::string_view name : kShellStartupVariables) {
    with_startup = test_support::with_tool_variable(with_startup, std::string(name), startup);
  }
  const test_support::ScopedSuiteSettings settings(with_startup);
  const auto tool = write_script(scratch_.path(), "tarv",
                                 "cat >/dev/null; echo \"${BASH_ENV-unset} ${ENV-unset}\"; exit 4");
  const RunResult result =
      run(pipeline_command_for("/h", "echo msg | " + shell_quote(tool.string()), tool));
  ASSERT_TRUE(std::holds_alternative<ToolOutput>(result));
  EXPECT_EQ(exit_code(std::get<ToolOutput>(result)), 4);
  EXPECT_EQ(std::get<ToolOutput>(result).stdout_bytes, "unset unset\n");
}

}  // namespace
}  // namespace suite
