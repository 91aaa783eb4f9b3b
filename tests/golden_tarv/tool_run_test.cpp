#include "tests/golden_tarv/tool_run.hpp"

#include <gtest/gtest.h>

#include "testing/fake_tools.hpp"

namespace suite {
namespace {

using testing::kLateWriterPrelude;
using testing::leaving_a_late_writer;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::write_script;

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

TEST_F(ToolRun, MissingProgramIsALaunchError) {
  const auto missing = scratch_.path() / "no-such-tool";
  const RunResult result = run(tool_command_for("/h", missing));
  ASSERT_TRUE(std::holds_alternative<LaunchError>(result));
  EXPECT_EQ(std::get<LaunchError>(result).description,
            "cannot start " + missing.string() + ": No such file or directory");
  EXPECT_TRUE(std::holds_alternative<LaunchError>(run(tool_command_for("/h", ""))));
}

TEST_F(ToolRun, ChildGetsTheSuitesEnvironmentWithTheAdditionsReplacingSameNames) {
  const ScopedEnv kept("SUITE_TEST_KEPT", "kept value");
  const ScopedEnv replaced("FYR_HOME", "/somewhere/else");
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

}  // namespace
}  // namespace suite
