// The built suite executable, run as a developer runs it: against the stand-in tool and
// against fake tools, each in a temporary directory of its own that must end up empty.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "suite/golden_files/accept_command.hpp"
#include "suite/golden_files/golden_dir.hpp"
#include "suite/golden_files/line_diff.hpp"
#include "suite/tool_runs/tool_run.hpp"
#include "testing/child_run.hpp"
#include "testing/fake_tools.hpp"
#include "testing/files.hpp"
#include "testing/normalise.hpp"
#include "testing/scratch_dir.hpp"
#include "testing/suite/golden_file_guard.hpp"
#include "testing/suite/golden_transcripts.hpp"

namespace suite {
namespace {

namespace test_support = runner::test_support;

namespace fs = std::filesystem;
using runner::test_support::ChildSetup;
using runner::test_support::Finished;
using runner::test_support::GoldenFileGuard;
using runner::test_support::run_child;
using runner::test_support::ScratchDir;
using runner::test_support::TranscriptOnDisk;
using runner::test_support::transcripts_on_disk;
using runner::test_support::write_script;

/// Where the suite and its fake tools find the commands they run.
constexpr const char* kPath = "/usr/local/bin:/usr/bin:/bin";

/// The exit status of a run that exited; -1, as the suite counts it, for one a signal ended.
int exit_code_of(const Finished& run) { return run.exited ? run.status : -1; }

/// What the report says of the failure of `case_name`: its section below the heading.
std::string case_report(const std::string& out, const std::string& case_name) {
  const std::string heading = "---- " + case_name + " stdout ----\n";
  const std::size_t start = out.find(heading);
  if (start == std::string::npos) return "";
  const std::size_t body = start + heading.size();
  return out.substr(body,
                    std::min(out.find("\n---- ", body), out.find("\nfailures:\n", body)) - body);
}

/// The project's transcript run as the case `case_name`; fails the test when there is none.
TranscriptOnDisk transcript_named(std::string_view case_name) {
  for (TranscriptOnDisk& transcript : transcripts_on_disk()) {
    if (transcript.case_name == case_name) return std::move(transcript);
  }
  ADD_FAILURE() << "no transcript is the case " << case_name;
  return {};
}

class GoldenSuiteRun : public ::testing::Test {
 protected:
  /// The names of the cases the executable lists, in its order.
  std::vector<std::string> listed_cases() {
    const Finished listing = launch({"--list"}, TARV_STAND_IN_PATH);
    std::vector<std::string> names;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.ends_with(": test")) names.push_back(line.substr(0, line.size() - 6));
    }
    return names;
  }

  /// Runs the suite as a developer would, from `cwd` (empty: the test's own) with `args`, the
  /// tool `tool`, homes below the test's own directory and `env` over the rest of its
  /// environment.
  Finished launch(std::vector<std::string> args, const std::string& tool,
                  std::map<std::string, std::string> env = {}, const fs::path& cwd = {}) {
    ChildSetup setup;
    setup.args = std::move(args);
    setup.env = std::move(env);
    setup.env.insert({{"PATH", kPath}, {"TARV_BINARY", tool}, {"TMPDIR", temp_.path().string()}});
    setup.cwd = cwd;
    return run_child(GOLDEN_TARV_PATH, setup);
  }

  /// As `launch`; no home may be left.
  Finished run_suite(std::vector<std::string> args, const std::string& tool,
                     std::map<std::string, std::string> env = {}, const fs::path& cwd = {}) {
    Finished run = launch(std::move(args), tool, std::move(env), cwd);
    EXPECT_TRUE(fs::is_empty(temp_.path())) << "a home was left";
    return run;
  }

  std::string fake(std::string_view body) {
    return write_script(tools_.path(), "tarv", body).string();
  }

  /// The command a case run by `run_suite` against `tool` names to accept its result.
  static std::string accept_command(const std::string& case_name, const std::string& tool) {
    return overwrite_command(case_name, GOLDEN_TARV_PATH, fs::current_path(), tool);
  }

  ScratchDir temp_;
  ScratchDir tools_;
};

TEST_F(GoldenSuiteRun, EveryCasePassesAgainstTheStandInWithNothingOnStandardError) {
  const std::vector<std::string> listed = listed_cases();
  EXPECT_EQ(listed.size(), test_support::golden_case_count());
  for (const TranscriptOnDisk& transcript : transcripts_on_disk()) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), transcript.case_name), listed.end())
        << transcript.case_name << " is not listed";
  }
  const Finished output = run_suite({}, TARV_STAND_IN_PATH);
  EXPECT_EQ(exit_code_of(output), 0) << output.out;
  for (const std::string& name : listed) {
    EXPECT_NE(output.out.find("test " + name + " ... ok\n"), std::string::npos) << name;
  }
  EXPECT_NE(output.out.find("\ntest result: ok. " + std::to_string(listed.size()) +
                            " passed; 0 failed; 0 ignored; 0 measured; 0 filtered out;"),
            std::string::npos)
      << output.out;
  EXPECT_EQ(output.err, "");
}

TEST_F(GoldenSuiteRun, DeliverPipelinesStartTheToolThatTarvBinaryNames) {
  const std::string record = (tools_.path() / "record").string();
  const std::string tool =
      fake("printf '%s %s\\n' \"$0\" \"$*\" >> '" + record +
           "'\ncase \"$1\" in deliver) [ \"$2\" = recvr ] && echo SENT:recvr >&2 "
           "|| { echo NO_PERCH:$2 >&2; exit 1; } ;; esac");
  const Finished output = run_suite({"deliver", "--test-threads", "1"}, tool);
  EXPECT_EQ(exit_code_of(output), 0) << output.out;
  EXPECT_EQ(test_support::file_bytes(record),
            tool + " setup recvr\n" + tool + " deliver recvr senderid\n" + tool + " stop recvr\n" +
                tool + " deliver nosuchid fromid\n");
}

struct BrokenTool {
  const char* what;
  const char* body;
  const char* case_name;
  std::string message;
  /// Whether a golden file's check fails, which names the command that accepts the result.
  bool names_command = false;
  /// The line said instead when the run cannot be accepted.
  const char* refusal = "";
};

TEST_F(GoldenSuiteRun, EachBrokenToolFailsItsCaseWithTheExactMessage) {
  const BrokenTool table[] = {
      {"wrong exit code", "echo READY:testid >&2; exit 2", "golden_setup",
       "assertion `left == right` failed: exit code mismatch for setup\n  left: 2\n right: 0",
       true},
      {"missing marker", "echo STOPPED:other >&2", "golden_stop_nonexistent",
       "stop_nonexistent stderr should contain 'STOPPED:nosuchid', got: STOPPED:other\n"},
      {"word without usage", "echo 'what is foobar' >&2; exit 2", "golden_unknown_cmd",
       "unknown_cmd stderr should contain 'Usage:', got: what is foobar\n"},
      {"ill-formed stderr", R"(printf 'hint\377' >&2)", "golden_list_empty",
       "list_empty stderr should contain the LIST-05 hint, got: hint\xEF\xBF\xBD"},
      {"killed by a signal", "kill -KILL $$", "golden_session_resume_empty",
       "assertion `left == right` failed: exit code mismatch for session_resume_empty\n"
       "  left: -1\n right: 0",
       false,
       "the tool was ended by signal 9 (SIGKILL): a run that did not finish by itself is never "
       "accepted\n"},
      {"no ready file", "echo READY:testid >&2", "golden_setup",
       "assertion failed: home.path().join(\".fyr/tarvery/testid/ready\").exists()"},
  };
  for (const BrokenTool& row : table) {
    SCOPED_TRACE(row.what);
    const std::string tool = fake(row.body);
    const Finished output = run_suite({row.case_name, "--exact"}, tool);
    EXPECT_EQ(exit_code_of(output), 101);
    const std::string said_before =
        row.names_command ? "accept this result with: " + accept_command(row.case_name, tool) + "\n"
                          : std::string(row.refusal);
    const std::string report_start = "---- " + std::string(row.case_name) + " stdout ----\n" +
                                     said_before + "\nthread '" + row.case_name + "' (";
    EXPECT_NE(output.out.find(report_start), std::string::npos) << output.out;
    EXPECT_NE(output.out.find(") panicked at tests/golden_tarv.cpp:"), std::string::npos)
        << output.out;
    EXPECT_NE(output.out.find(":\n" + row.message + "\n"), std::string::npos) << output.out;
  }
}

// The direct cases cannot start the tool; the transcripts' shell can, so there each `tarv`
// command fails inside it, and the case fails with the diff from the first of them on.
TEST_F(GoldenSuiteRun, MissingToolFailsEveryDirectCaseWithItsLaunchMessage) {
  const std::string missing = (tools_.path() / "missing").string();
  const Finished output = run_suite({"--skip", "golden_deliver"}, missing);
  EXPECT_EQ(exit_code_of(output), 101);
  // Every direct case but the two that deliver, which the option skips.
  const std::vector<std::string> launches = {
      "failed to run tarv.sh cleanup-session", "failed to run tarv.sh list",
      "failed to run tarv.sh session-resume",  "failed to run tarv.sh setup testid",
      "failed to run tarv.sh stop --all",      "failed to run tarv.sh stop nosuchid",
      "failed to run tarv.sh foobar"};
  for (const std::string& launch : launches) {
    EXPECT_NE(output.out.find(":\n" + launch + ": cannot start " + missing +
                              ": No such file or directory\n"),
              std::string::npos)
        << launch << "\n"
        << output.out;
  }
  const std::vector<TranscriptOnDisk> transcripts = transcripts_on_disk();
  ASSERT_FALSE(transcripts.empty());
  for (const TranscriptOnDisk& transcript : transcripts) {
    SCOPED_TRACE(transcript.shown_path);
    EXPECT_NE(output.out.find("test " + transcript.case_name + " ... FAILED\n"), std::string::npos);
    const std::string report = case_report(output.out, transcript.case_name);
    EXPECT_TRUE(report.starts_with("--- " + transcript.shown_path + "\n+++ " +
                                   transcript.shown_path + " (actual)\n@@ "))
        << report;
    EXPECT_NE(report.find(": @TARV_BINARY@: No such file or directory\n+  [127]\n"),
              std::string::npos)
        << report;
    EXPECT_NE(
        report.find("accept this result with: " + accept_command(transcript.case_name, missing) +
                    "\n\nthread '" + transcript.case_name + "' ("),
        std::string::npos)
        << report;
    EXPECT_NE(
        report.find(") panicked at " + transcript.shown_path + ":" +
                    std::to_string(transcript.line_of("  $ tarv ")) + ":1:\nwhat the commands of " +
                    transcript.shown_path + " did differs from the file\n"),
        std::string::npos)
        << report;
  }
  EXPECT_NE(output.out.find("0 passed; " + std::to_string(launches.size() + transcripts.size()) +
                            " failed; 0 ignored; 0 measured; " +
                            test_support::filtered_out(launches.size() + transcripts.size()) + ";"),
            std::string::npos)
      << output.out;
  EXPECT_EQ(output.err, "warning: TARV_BINARY names \"" + missing +
                            "\", which cannot be executed: No such file or directory\n");
}

TEST_F(GoldenSuiteRun, ListingSaysNothingAboutAMissingTool) {
  const Finished output = run_suite({"--list"}, (tools_.path() / "missing").string());
  EXPECT_EQ(exit_code_of(output), 0);
  EXPECT_EQ(output.err, "");
}

// Each case with the golden files it reads, running nothing; in this project every golden file
// belongs to a case, so no line names files that none reads. The option takes no company.
TEST_F(GoldenSuiteRun, ListGoldensNamesEachCasesFilesAndRunsNothing) {
  const Finished listing = run_suite({"--list-goldens"}, (tools_.path() / "missing").string());
  EXPECT_EQ(exit_code_of(listing), 0);
  EXPECT_EQ(listing.err, "");
  EXPECT_NE(listing.out.find("golden_list_empty: list_empty.exitcode list_empty.stdout\n"),
            std::string::npos)
      << listing.out;
  EXPECT_NE(listing.out.find("golden_refusals: refusals.t\n"), std::string::npos) << listing.out;
  EXPECT_EQ(listing.out.find("read by no case"), std::string::npos) << listing.out;
  EXPECT_EQ(listing.out.find("pending"), std::string::npos) << listing.out;

  const Finished refused = run_suite({"--list-goldens", "setup"}, TARV_STAND_IN_PATH);
  EXPECT_EQ(exit_code_of(refused), 101);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "error: --list-goldens takes no other argument\n");
}

TEST_F(GoldenSuiteRun, MalformedSuiteSettingEndsTheRunBeforeAnyReport) {
  for (const char* variable : {"TARV_GOLDEN", "TARV_KEEP_HOMES", "TARV_TOOL_TIMEOUT",
                               "TARV_TOOL_OUTPUT_LIMIT", "TARV_TEST_GRACE_MS"}) {
    SCOPED_TRACE(variable);
    const Finished run = run_suite({}, TARV_STAND_IN_PATH, {{variable, "bogus"}});
    EXPECT_EQ(exit_code_of(run), 101);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("error: " + std::string(variable) + " is `bogus`, should be ", 0), 0u)
        << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

// Passed through, HOME would run every transcript in the caller's own home.
TEST_F(GoldenSuiteRun, TarvPassEnvNamingAVariableTheSuiteSetsEndsTheRunBeforeAnyReport) {
  const Finished run = run_suite({}, TARV_STAND_IN_PATH, {{"TARV_PASS_ENV", "LANG,HOME"}});
  EXPECT_EQ(exit_code_of(run), 101);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "error: TARV_PASS_ENV is `LANG,HOME`, should not name HOME, which the suite gives "
            "every transcript itself.\n");
}

// Taken as unset, the value would check the default build and report its success as the named
// tool's.
TEST_F(GoldenSuiteRun, TarvBinaryThatIsNotUtf8EndsTheRunBeforeAnyReport) {
  const Finished run = run_suite({}, (tools_.path() / "tarv\xFF").string());
  EXPECT_EQ(exit_code_of(run), 101);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "error: TARV_BINARY is `" + tools_.path().string() +
                         "/tarv\xEF\xBF\xBD`, should be a path in valid UTF-8.\n");
}

struct ToolNamedElsewhere {
  const char* what;
  const char* failing_tool;  // below the test's directory, where the suite starts
  const char* tarv_binary;   // relative to that directory, or absolute when it starts with "/"
};

// The pipelines run the tool that the direct runs and the settings file name, however the path
// is given: a bare name is not looked up on the search path (which here leads to a tool that
// passes), and a backslash is not read as a separator (which would name that tool too).
TEST_F(GoldenSuiteRun, PipelinesRunTheToolTarvBinaryNamesFromTheStartingDirectory) {
  const ToolNamedElsewhere table[] = {
      {"a bare name", "tarv", "tarv"},
      {"a relative path", "build/tarv", "build/tarv"},
      {"a backslash in the path", "a\\b/tarv", "/a\\b/tarv"},
  };
  const fs::path passing_dir = tools_.path() / "on-the-path";
  fs::create_directories(passing_dir);
  write_script(passing_dir, "tarv", "exec " + shell_quote(TARV_STAND_IN_PATH) + " \"$@\"");
  fs::create_directories(tools_.path() / "a/b");
  fs::copy_file(passing_dir / "tarv", tools_.path() / "a/b/tarv");
  for (const ToolNamedElsewhere& row : table) {
    SCOPED_TRACE(row.what);
    const fs::path failing = tools_.path() / row.failing_tool;
    fs::create_directories(failing.parent_path());
    write_script(failing.parent_path(), failing.filename().string(), "cat >/dev/null; exit 3");
    const std::string tarv_binary = row.tarv_binary[0] == '/'
                                        ? tools_.path().string() + row.tarv_binary
                                        : std::string(row.tarv_binary);
    const Finished output =
        run_suite({"--exact", "golden_deliver_no_target"}, tarv_binary,
                  {{"PATH", passing_dir.string() + ":" + kPath}}, tools_.path());
    EXPECT_EQ(exit_code_of(output), 101) << output.out;
    EXPECT_NE(output.out.find(
                  ":\nassertion `left == right` failed: exit code mismatch for deliver_no_target\n"
                  "  left: 3\n right: 1\n"),
              std::string::npos)
        << output.out;
  }
}

TEST_F(GoldenSuiteRun, FloodOnBothStreamsDoesNotStallTheRun) {
  const Finished output = run_suite(
      {"golden_stop_all", "--exact"},
      fake("head -c 4000000 /dev/zero >&2; head -c 4000000 /dev/zero; head -c 10 /dev/zero >&2"));
  EXPECT_EQ(exit_code_of(output), 0) << output.out;
  EXPECT_NE(output.out.find("test golden_stop_all ... ok\n"), std::string::npos);
}

TEST_F(GoldenSuiteRun, AMismatchedListIsShownAsADiffInTheFailureReportAndInJUnit) {
  const std::string printed = "listener alpha\r\nlistener beta\n";
  const std::string tool = fake(
      "printf 'listener alpha\\r\\nlistener beta\\n'\n"
      "echo 'No online listeners. Pass --all to include offline.' >&2");
  const fs::path golden = golden_dir().path() / "list_empty.stdout";
  const std::string diff =
      unified_diff(golden_dir().stdout_bytes("list_empty"), printed, golden.string(), "actual");
  ASSERT_NE(diff, "");

  const Finished pretty = run_suite({"golden_list_empty", "--exact"}, tool);
  EXPECT_EQ(exit_code_of(pretty), 101);
  const std::string report =
      test_support::without_lines_in(test_support::without_columns(test_support::without_thread_ids(
                                         test_support::masked_seconds(pretty.out, "finished in "))),
                                     "tests/golden_tarv.cpp");
  EXPECT_EQ(report,
            "\nrunning 1 test\n"
            "test golden_list_empty ... FAILED\n"
            "\n"
            "failures:\n"
            "\n"
            "---- golden_list_empty stdout ----\n" +
                diff + "accept this result with: " + accept_command("golden_list_empty", tool) +
                "\n"
                "\n"
                "thread 'golden_list_empty' (<tid>) panicked at "
                "tests/golden_tarv.cpp:<line>:<col>:\n"
                "assertion `left == right` failed\n"
                "  left: " +
                byte_list(printed) +
                "\n right: " + byte_list(golden_dir().stdout_bytes("list_empty")) +
                "\n"
                "note: run with `TARV_TEST_BACKTRACE=1` environment variable to display "
                "a backtrace\n"
                "\n"
                "\n"
                "failures:\n"
                "    golden_list_empty\n"
                "\n"
                "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; " +
                test_support::filtered_out(1) +
                "; finished in #.##s\n"
                "\n");
  EXPECT_EQ(pretty.err, "");

  const Finished junit =
      run_suite({"golden_list_empty", "--exact", "-Z", "unstable-options", "--format", "junit"},
                tool, {{"TARV_TEST_UNSTABLE", "1"}});
  EXPECT_NE(junit.out.find("<system-out><![CDATA[--- " + golden.string() +
                           "]]>&#xA;<![CDATA[+++ actual]]>&#xA;"),
            std::string::npos)
      << junit.out;
}

struct BrokenTranscriptTool {
  const char* what;
  std::string body;
  /// How the first command whose output differs starts in the file.
  const char* first_differing;
  /// The lines of the diff that show the difference there.
  const char* shown;
  /// The line between the diff and the failure: the command that accepts the result, or why
  /// none is offered ("" for the accept command).
  std::string instead_of_accepting = "";
};

// golden_refusals against tools that went wrong: the case fails at the first command that
// differs, with the diff of the file against what happened and the command that accepts it.
TEST_F(GoldenSuiteRun, EachBrokenToolFailsATranscriptAtItsFirstDifferingCommand) {
  const TranscriptOnDisk refusals = transcript_named("golden_refusals");
  const std::string stand_in = "\nexec " + shell_quote(TARV_STAND_IN_PATH) + " \"$@\"";
  const BrokenTranscriptTool table[] = {
      {"prints something else", "echo something else", "  $ tarv deliver nobody me",
       "-  NO_PERCH:nobody\n-  [1]\n+  something else\n   $ tarv frobnicate"},
      {"exits with another status",
       "[ \"$1\" = deliver ] && { echo \"NO_PERCH:$2\"; exit 3; }" + stand_in,
       "  $ tarv deliver nobody me", "   NO_PERCH:nobody\n-  [1]\n+  [3]\n"},
      {"dies by a signal", "[ \"$1\" = frobnicate ] && kill -KILL $$" + stand_in,
       "  $ tarv frobnicate", "   $ tarv frobnicate 2> refusal.txt\n-  [2]\n+  [137]\n",
       "the command ended with status 137, as one ended by SIGKILL does: a run that did not "
       "finish by itself is never accepted"},
  };
  for (const BrokenTranscriptTool& row : table) {
    SCOPED_TRACE(row.what);
    const std::string tool = fake(row.body);
    const Finished output = run_suite({"golden_refusals", "--exact"}, tool);
    EXPECT_EQ(exit_code_of(output), 101);
    EXPECT_NE(output.out.find("test golden_refusals ... FAILED\n"), std::string::npos);
    const std::string report = case_report(output.out, "golden_refusals");
    EXPECT_TRUE(
        report.starts_with("--- tests/golden/tarv/refusals.t\n"
                           "+++ tests/golden/tarv/refusals.t (actual)\n@@ -"))
        << report;
    EXPECT_NE(report.find(row.shown), std::string::npos) << report;
    const std::size_t line = refusals.line_of(row.first_differing);
    ASSERT_NE(line, 0u);
    const std::string between =
        row.instead_of_accepting.empty()
            ? "accept this result with: " + accept_command("golden_refusals", tool)
            : "tests/golden/tarv/refusals.t:" + std::to_string(line) + ": " +
                  row.instead_of_accepting;
    EXPECT_NE(report.find("\n" + between + "\n\nthread 'golden_refusals' ("), std::string::npos)
        << report;
    EXPECT_EQ(report.find("accept this result") == std::string::npos,
              !row.instead_of_accepting.empty())
        << report;
    EXPECT_NE(report.find(") panicked at tests/golden/tarv/refusals.t:" + std::to_string(line) +
                          ":1:\nwhat the commands of tests/golden/tarv/refusals.t did differs "
                          "from the file\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(output.err, "");
  }
}

struct UnfinishedTranscriptRun {
  const char* what;
  const char* body;
  /// What the case says in place of an accept line.
  const char* said;
};

// A run that did not end by itself under TARV_GOLDEN=overwrite: the transcript stays as it was,
// byte for byte, and the run says it wrote nothing.
TEST_F(GoldenSuiteRun, ATranscriptRunEndedByASignalOrTheTimeoutIsNeverWritten) {
  const UnfinishedTranscriptRun table[] = {
      {"the shell killed", "kill -KILL $PPID",
       "the tool was ended by signal 9 (SIGKILL): a run that did not finish by itself is never "
       "accepted\n"},
      {"the timeout", "exec sleep 30",
       "panicked at tests/golden/tarv/refusals.t:3:1:\nthe command on line 3 of "
       "tests/golden/tarv/refusals.t timed out after 500 ms (TARV_TOOL_TIMEOUT) and was stopped\n"
       "it printed nothing until then\n"},
  };
  for (const UnfinishedTranscriptRun& row : table) {
    SCOPED_TRACE(row.what);
    const GoldenFileGuard golden("refusals.t");
    const Finished output =
        run_suite({"golden_refusals", "--exact"}, fake(row.body),
                  {{"TARV_GOLDEN", "overwrite"}, {"TARV_TEST_TOOL_TIMEOUT_MS", "500"}});
    EXPECT_TRUE(golden.unchanged()) << "the unfinished run was written into the transcript";
    EXPECT_EQ(exit_code_of(output), 101);
    EXPECT_NE(output.out.find(row.said), std::string::npos) << output.out;
    EXPECT_EQ(output.out.find("accept this result"), std::string::npos) << output.out;
    EXPECT_EQ(output.err, "TARV_GOLDEN=overwrite wrote 0 golden files\n");
  }
}

// Without capture the explanation travels with the failure it explains: the diff and the accept
// line go to standard error just before the failure report, and the result line on standard
// output stays whole.
TEST_F(GoldenSuiteRun, WithoutCaptureTheDiffAndTheAcceptLineGoWithTheFailureReport) {
  const std::string tool = fake(
      "echo 'listener alpha'\n"
      "echo 'No online listeners. Pass --all to include offline.' >&2");
  const fs::path golden = golden_dir().path() / "list_empty.stdout";
  const std::string diff = unified_diff(golden_dir().stdout_bytes("list_empty"), "listener alpha\n",
                                        golden.string(), "actual");
  const Finished output = run_suite({"golden_list_empty", "--exact", "--no-capture"}, tool);
  EXPECT_EQ(exit_code_of(output), 101);
  EXPECT_NE(output.out.find("\ntest golden_list_empty ... FAILED\n"), std::string::npos)
      << output.out;
  EXPECT_EQ(output.out.find("accept this result"), std::string::npos) << output.out;
  EXPECT_TRUE(output.err.starts_with(
      diff + "accept this result with: " + accept_command("golden_list_empty", tool) +
      "\n\nthread 'golden_list_empty' ("))
      << output.err;
}

TEST_F(GoldenSuiteRun, RunsThatMayWriteGoldenFilesEndWithTheirCountOnStandardError) {
  // Against the stand-in every golden file holds, so nothing is written in the project.
  const Finished pending = run_suite({}, TARV_STAND_IN_PATH, {{"TARV_GOLDEN", "new"}});
  EXPECT_EQ(exit_code_of(pending), 0) << pending.out;
  EXPECT_EQ(pending.err,
            "TARV_GOLDEN=new wrote 0 pending golden files; `make accept` moves them over the "
            "golden files\n");
  for (const auto& entry : fs::directory_iterator(golden_dir().path())) {
    EXPECT_NE(entry.path().extension(), ".new") << entry.path();
  }
  // A run of no case at all cannot touch a golden file either.
  const Finished overwrite =
      run_suite({"no_such_case", "--exact"}, TARV_STAND_IN_PATH, {{"TARV_GOLDEN", "overwrite"}});
  EXPECT_EQ(exit_code_of(overwrite), 0);
  EXPECT_EQ(overwrite.err, "TARV_GOLDEN=overwrite wrote 0 golden files\n");
  const Finished listing =
      run_suite({"--list"}, TARV_STAND_IN_PATH, {{"TARV_GOLDEN", "overwrite"}});
  EXPECT_EQ(listing.err, "");
}

// However TMPDIR and TARV_BINARY name their directories, the home and the tool read as their
// placeholders in every form a command prints them: the transcript holds, and overwriting it
// writes this run's paths nowhere.
TEST_F(GoldenSuiteRun, TheHomeAndTheToolReadAsTheirPlaceholdersHoweverTheirPathsAreGiven) {
  const fs::path homes = temp_.path() / "homes";
  fs::create_directories(homes);
  fs::create_directories(temp_.path() / "other");
  fs::create_directory_symlink(homes, temp_.path() / "link");
  const fs::path tool_link = tools_.path() / "tarv-link";
  fs::create_symlink(TARV_STAND_IN_PATH, tool_link);
  const struct {
    const char* what;
    std::string tmpdir;
  } table[] = {
      {"with ..", (temp_.path() / "other/../homes").string()},
      {"with a trailing slash", homes.string() + "/"},
      {"through a link", (temp_.path() / "link").string()},
  };
  for (const auto& row : table) {
    for (const char* golden : {"check", "overwrite"}) {
      SCOPED_TRACE(std::string(row.what) + ", TARV_GOLDEN=" + golden);
      const GoldenFileGuard file("home_paths.t");
      const Finished output = launch({"--exact", "golden_home_paths"}, tool_link.string(),
                                     {{"TMPDIR", row.tmpdir}, {"TARV_GOLDEN", golden}});
      EXPECT_EQ(exit_code_of(output), 0) << output.out;
      EXPECT_NE(output.out.find("test golden_home_paths ... ok\n"), std::string::npos)
          << output.out;
      EXPECT_TRUE(file.unchanged()) << "this run's paths were written into the transcript";
      EXPECT_TRUE(fs::is_empty(homes)) << "a home was left";
    }
  }
}

TEST_F(GoldenSuiteRun, AKeptHomeOfAFailedCaseIsNamedBelowItsFailure) {
  const Finished output =
      launch({"golden_stop_all", "--exact"}, fake("exit 3"), {{"TARV_KEEP_HOMES", "failed"}});
  EXPECT_EQ(exit_code_of(output), 101);
  std::vector<fs::path> homes;
  for (const auto& entry : fs::directory_iterator(temp_.path())) homes.push_back(entry.path());
  ASSERT_EQ(homes.size(), 1u);
  EXPECT_TRUE(fs::exists(homes[0] / ".ruvize/settings.json"));
  EXPECT_NE(output.out.find(" right: 0\nnote: run with `TARV_TEST_BACKTRACE=1` "
                            "environment variable to display a backtrace\nkept home: " +
                            homes[0].string() + "\n\n"),
            std::string::npos)
      << output.out;
  fs::remove_all(homes[0]);
}

}  // namespace
}  // namespace suite
