// The built suite executable, run as a developer runs it: against the stand-in tool and
// against fake tools, each in a temporary directory of its own that must end up empty.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/fake_tools.hpp"
#include "tests/golden_tarv/tool_run.hpp"

namespace suite {
namespace {

using testing::ScratchDir;
using testing::write_script;

// A file that can't be opened reads as empty text, so a record that was never written fails the
// comparison and doesn't throw.
std::string read_text(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// Each test gets two fresh directories. `temp_` becomes the suite's TMPDIR and must be empty after
// the run; `tools_` holds scripts and their records, which would otherwise count as left-over
// homes.
class GoldenSuiteRun : public ::testing::Test {
 protected:
  /// Runs the suite with `args`, the tool `tool` and homes below the test's own directory.
  ToolOutput run_suite(std::vector<std::string> args, const std::string& tool,
                       std::vector<std::pair<std::string, std::string>> env = {}) {
    env.insert(env.begin(), {{"TARV_BINARY", tool}, {"TMPDIR", temp_.path()}});
    const ToolCommand command{GOLDEN_TARV_PATH, false, std::move(args), std::move(env)};
    RunResult result = run(command);
    EXPECT_TRUE(std::holds_alternative<ToolOutput>(result));
    // EXPECT_TRUE doesn't leave the function, so this return keeps std::get from throwing on a
    // LaunchError. The empty output reads as exit code 0, but the test has failed by then.
    if (!std::holds_alternative<ToolOutput>(result)) return {};
    EXPECT_TRUE(testing::is_empty_dir(temp_.path())) << "a home was left";
    return std::get<ToolOutput>(std::move(result));
  }

  std::string fake(std::string_view body) {
    return write_script(tools_.path(), "tarv", body).string();
  }

  ScratchDir temp_;
  ScratchDir tools_;
};

TEST_F(GoldenSuiteRun, EveryCasePassesAgainstTheStandInWithNothingOnStandardError) {
  const ToolOutput output = run_suite({}, TARV_STAND_IN_PATH);
  EXPECT_EQ(exit_code(output), 0) << output.stdout_bytes;
  EXPECT_NE(output.stdout_bytes.find(
                "\ntest result: ok. 9 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out;"),
            std::string::npos)
      << output.stdout_bytes;
  EXPECT_EQ(output.stderr_bytes, "");
}

TEST_F(GoldenSuiteRun, DeliverPipelinesStartTheToolThatTarvBinaryNames) {
  const std::string record = (tools_.path() / "record").string();
  // The script logs its own path and arguments, then answers `deliver`: `recvr` gets SENT and exit
  // code 0, another name NO_PERCH and exit code 1. `setup` and `stop` match no branch and exit
  // with 0.
  const std::string tool =
      fake("printf '%s %s\\n' \"$0\" \"$*\" >> '" + record +
           "'\ncase \"$1\" in deliver) [ \"$2\" = recvr ] && echo SENT:recvr >&2 "
           "|| { echo NO_PERCH:$2 >&2; exit 1; } ;; esac");
  // One thread fixes the order of the calls, which the comparison of the whole record depends on.
  const ToolOutput output = run_suite({"deliver", "--test-threads", "1"}, tool);
  EXPECT_EQ(exit_code(output), 0) << output.stdout_bytes;
  EXPECT_EQ(read_text(record), tool + " setup recvr\n" + tool + " deliver recvr senderid\n" + tool +
                                   " stop recvr\n" + tool + " deliver nosuchid fromid\n");
}

struct BrokenTool {
  const char* what;
  const char* body;
  const char* case_name;
  std::string message;
};

TEST_F(GoldenSuiteRun, EachBrokenToolFailsItsCaseWithTheExactMessage) {
  // `echo` leaves a newline at the end of the quoted standard error, so those messages end in
  // `\n`; `printf` leaves none, and its invalid byte \377 comes back as the three bytes of U+FFFD.
  // The last row exits with 0 and prints the right marker, so only the absent ready file can fail
  // it.
  const BrokenTool table[] = {
      {"wrong exit code", "echo READY:testid >&2; exit 2", "golden_setup",
       "assertion `left == right` failed: exit code mismatch for setup\n  left: 2\n right: 0"},
      {"missing marker", "echo STOPPED:other >&2", "golden_stop_nonexistent",
       "stop_nonexistent stderr should contain 'STOPPED:nosuchid', got: STOPPED:other\n"},
      {"word without usage", "echo 'what is foobar' >&2; exit 2", "golden_unknown_cmd",
       "unknown_cmd stderr should contain 'Usage:', got: what is foobar\n"},
      {"ill-formed stderr", R"(printf 'hint\377' >&2)", "golden_list_empty",
       "list_empty stderr should contain the LIST-05 hint, got: hint\xEF\xBF\xBD"},
      {"killed by a signal", "kill -KILL $$", "golden_session_resume_empty",
       "assertion `left == right` failed: exit code mismatch for session_resume_empty\n"
       "  left: -1\n right: 0"},
      {"no ready file", "echo READY:testid >&2", "golden_setup",
       "assertion failed: home.path().join(\".fyr/tarvery/testid/ready\").exists()"},
  };
  for (const BrokenTool& row : table) {
    SCOPED_TRACE(row.what);
    const ToolOutput output = run_suite({row.case_name, "--exact"}, fake(row.body));
    EXPECT_EQ(exit_code(output), 101);
    // The report is matched in three pieces, because the text in the parentheses and the position
    // after the file name are left open.
    const std::string report_start =
        "---- " + std::string(row.case_name) + " stdout ----\n\nthread '" + row.case_name + "' (";
    EXPECT_NE(output.stdout_bytes.find(report_start), std::string::npos) << output.stdout_bytes;
    EXPECT_NE(output.stdout_bytes.find(") panicked at tests/golden_tarv.cpp:"), std::string::npos)
        << output.stdout_bytes;
    EXPECT_NE(output.stdout_bytes.find(":\n" + row.message + "\n"), std::string::npos)
        << output.stdout_bytes;
  }
}

TEST_F(GoldenSuiteRun, MissingToolFailsEveryDirectCaseWithItsLaunchMessage) {
  const std::string missing = (tools_.path() / "missing").string();
  // Skipping the deliver cases leaves 7 of the 9, whose messages carry the launch error that run()
  // describes.
  const ToolOutput output = run_suite({"--skip", "golden_deliver"}, missing);
  EXPECT_EQ(exit_code(output), 101);
  for (const char* launch :
       {"failed to run tarv.sh cleanup-session", "failed to run tarv.sh list",
        "failed to run tarv.sh session-resume", "failed to run tarv.sh setup testid",
        "failed to run tarv.sh stop --all", "failed to run tarv.sh stop nosuchid",
        "failed to run tarv.sh foobar"}) {
    EXPECT_NE(output.stdout_bytes.find(":\n" + std::string(launch) + ": cannot start " + missing +
                                       ": No such file or directory\n"),
              std::string::npos)
        << launch << "\n"
        << output.stdout_bytes;
  }
  EXPECT_NE(output.stdout_bytes.find("0 passed; 7 failed;"), std::string::npos);
  // Comparing the whole stream shows that the warning comes once for the run, not once for each of
  // the seven failures.
  EXPECT_EQ(output.stderr_bytes, "warning: TARV_BINARY names \"" + missing +
                                     "\", which cannot be executed: No such file or directory\n");
}

TEST_F(GoldenSuiteRun, ListingSaysNothingAboutAMissingTool) {
  // prepare_run would print the warning for this path, so an empty standard error shows that
  // listing doesn't go through it.
  const ToolOutput output = run_suite({"--list"}, (tools_.path() / "missing").string());
  EXPECT_EQ(exit_code(output), 0);
  EXPECT_EQ(output.stderr_bytes, "");
}

TEST_F(GoldenSuiteRun, MalformedSuiteSettingEndsTheRunBeforeAnyReport) {
  for (const char* variable :
       {"TARV_GOLDEN", "TARV_KEEP_HOMES", "TARV_TOOL_TIMEOUT", "TARV_TOOL_OUTPUT_LIMIT"}) {
    SCOPED_TRACE(variable);
    const ToolOutput run = run_suite({}, TARV_STAND_IN_PATH, {{variable, "bogus"}});
    EXPECT_EQ(exit_code(run), 101);
    EXPECT_EQ(run.stdout_bytes, "");
    EXPECT_EQ(
        run.stderr_bytes.rfind("error: " + std::string(variable) + " is `bogus`, should be ", 0),
        0u)
        << run.stderr_bytes;
    // The first newline is also the last character, so the error is a single line. Empty text
    // would pass too, as both sides would be npos, but the prefix check above fails for it.
    EXPECT_EQ(run.stderr_bytes.find('\n'), run.stderr_bytes.size() - 1) << run.stderr_bytes;
  }
}

TEST_F(GoldenSuiteRun, FloodOnBothStreamsDoesNotStallTheRun) {
  // 4,000,000 bytes are far more than a pipe holds. If one stream were read to its end before the
  // other, the script would block on the unread one and neither side could go on. The last 10
  // bytes need standard error to be read still after the flood on standard output.
  const ToolOutput output = run_suite(
      {"golden_stop_all", "--exact"},
      fake("head -c 4000000 /dev/zero >&2; head -c 4000000 /dev/zero; head -c 10 /dev/zero >&2"));
  EXPECT_EQ(exit_code(output), 0) << output.stdout_bytes;
  EXPECT_NE(output.stdout_bytes.find("test golden_stop_all ... ok\n"), std::string::npos);
}

}  // namespace
}  // namespace suite
