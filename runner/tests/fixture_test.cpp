// End-to-end runs of the fixture executable under a cleaned environment.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>
#include <vector>

#include "testing/child_run.hpp"
#include "testing/normalise.hpp"

namespace {

namespace test_support = runner::test_support;

using test_support::Finished;

// Runs the fixture with exactly `env` as its environment; `close_stdout_pipe` gives it a
// standard output whose reader is already gone.
Finished run_fixture(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {},
                     bool close_stdout_pipe = false) {
  test_support::ChildSetup setup;
  setup.args = args;
  setup.env = env;
  if (close_stdout_pipe) setup.stdout_mode = test_support::StdoutMode::PipeWithoutReader;
  return test_support::run_child(RUNNER_FIXTURE_PATH, setup);
}

// Thread ids and times change from run to run, and the column of a call site differs between
// compilers (the call's start or its parenthesis); nothing else is touched.
std::string normalised(std::string text) {
  // Ids, columns and the digits after "finished in " turn into the placeholders that the expected
  // texts use. Line numbers are kept, so an edit that moves lines in runner_fixture.cpp changes
  // those texts too.
  text = test_support::without_thread_ids(std::move(text));
  text = test_support::without_columns(std::move(text));
  return test_support::masked_seconds(std::move(text), "finished in ");
}

// Ends with its own newline, so tests can join it directly to the text around it.
constexpr const char* kNote =
    "note: run with `TARV_TEST_BACKTRACE=1` environment variable to display a backtrace\n";

TEST(FixtureRun, SerialPrettyReportOfEveryOutcomeKind) {
  // With one thread the cases run one after another in alphabetical order, so the whole report can
  // be compared in one piece.
  const Finished run = run_fixture({"--test-threads", "1"});
  // `status` is an exit code only when `exited` is true; the tests of aborting cases below read a
  // signal number from the same field.
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, "");
  // The literal opens with a line break, so the report must start with an empty line. The first
  // stop of the process is in expected_any_failure, which passes and has its output left out, so
  // the note line shows up in no block. returns_failure_text counts among the six failures but has
  // no stdout block. The counts add up to the 13 cases: 5 + 6 + 2. The column in 36:11 is a case's
  // own place and stays unmasked.
  EXPECT_EQ(normalised(run.out), R"(
running 13 tests
test expected_any_failure - should panic ... ok
test expected_any_failure_returns - should panic ... FAILED
test expected_text_absent - should panic ... FAILED
test expected_text_non_text - should panic ... FAILED
test expected_text_present - should panic ... ok
test fails_with_output ... FAILED
test ignored_plain ... ignored
test ignored_with_reason ... ignored, waits for the tool
test passes ... ok
test prints_from_thread ... ok
test returns_failure_text ... FAILED
test slow ... ok
test throws_exception ... FAILED

failures:

---- expected_any_failure_returns stdout ----
note: test did not panic as expected at runner/tests/fixture/runner_fixture.cpp:36:11
---- expected_text_absent stdout ----

thread 'expected_text_absent' (<tid>) panicked at runner/tests/fixture/runner_fixture.cpp:42:<col>:
something else
note: panic did not contain expected string
      panic message: "something else"
 expected substring: "as planned"
---- expected_text_non_text stdout ----

thread 'expected_text_non_text' (<tid>) panicked at runner/tests/fixture/runner_fixture.cpp:44:<col>:
non-text failure payload of type `int`
note: expected panic with string value,
 found non-string value: `int`
     expected substring: "as planned"
---- fails_with_output stdout ----
output before the failure

thread 'fails_with_output' (<tid>) panicked at runner/tests/fixture/runner_fixture.cpp:27:<col>:
the check did not hold

---- throws_exception stdout ----

thread 'throws_exception' (<tid>) panicked at runner/tests/fixture/runner_fixture.cpp:46:<col>:
unexpected trouble


failures:
    expected_any_failure_returns
    expected_text_absent
    expected_text_non_text
    fails_with_output
    returns_failure_text
    throws_exception

test result: FAILED. 5 passed; 6 failed; 2 ignored; 0 measured; 0 filtered out; finished in #.##s

)");
}

TEST(FixtureRun, OnlyTheFirstStopOfTheProcessGetsTheNoteLine) {
  // Without --exact the two names are substring filters. One thread fixes the order, so
  // fails_with_output stops first and takes the note.
  const Finished run =
      run_fixture({"--test-threads", "1", "fails_with_output", "throws_exception"});
  EXPECT_EQ(run.status, 101);
  const std::string out = normalised(run.out);
  EXPECT_NE(out.find("the check did not hold\n" + std::string(kNote)), std::string::npos) << out;
  // The empty line straight after the message shows that no note follows the second stop.
  EXPECT_NE(out.find("unexpected trouble\n\n"), std::string::npos) << out;
  // Equal first and last positions mean a single occurrence; the check for the first message has
  // already ruled out that both are npos.
  EXPECT_EQ(out.find(kNote), out.rfind(kNote)) << out;
}

TEST(FixtureRun, ThreadsACaseStartsWriteIntoItsCapture) {
  // The case passes even though its helper thread stops, so its capture is printed only because of
  // --show-output.
  const Finished run = run_fixture({"--show-output", "--exact", "prints_from_thread"});
  EXPECT_EQ(run.status, 0);
  const std::string out = normalised(run.out);
  // The expected text is cut at the line number of the helper's stop: this part ends at
  // "runner_fixture.cpp:" and the next check resumes after the column. The helper's stop is the
  // first of the process, so it carries the note.
  const std::string block =
      "---- prints_from_thread stdout ----\ncase line\nhelper line\n\n"
      "thread '<unnamed>' (<tid>) panicked at runner/tests/fixture/runner_fixture.cpp:";
  EXPECT_NE(out.find(block), std::string::npos) << out;
  EXPECT_NE(out.find(":\nhelper stopped\n" + std::string(kNote) + "after helpers\n"),
            std::string::npos)
      << out;
}

TEST(FixtureRun, BacktraceVariableReplacesTheNoteWithABacktrace) {
  // This is the only stop of the process, the one that would carry the note if the variable were
  // not set.
  const Finished run =
      run_fixture({"--exact", "fails_with_output"}, {{"TARV_TEST_BACKTRACE", "1"}});
  EXPECT_EQ(run.status, 101);
  EXPECT_NE(run.out.find("the check did not hold\nstack backtrace:\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("note: run with"), std::string::npos) << run.out;
}

TEST(FixtureRun, NoCaptureSendsTheFailureReportToStandardError) {
  const Finished run = run_fixture({"--no-capture", "--exact", "fails_with_output"});
  EXPECT_EQ(run.status, 101);
  // Only the failure report moves to standard error; what the case prints itself still goes to
  // standard output.
  EXPECT_NE(run.out.find("output before the failure\n"), std::string::npos) << run.out;
  EXPECT_EQ(normalised(run.err),
            "\nthread 'fails_with_output' (<tid>) panicked at "
            "runner/tests/fixture/runner_fixture.cpp:27:<col>:\nthe check did not hold\n" +
                std::string(kNote));
}

TEST(FixtureRun, EnsureTimeFailsSlowCase) {
  // The value 50,100 means a warning at 50 ms and a limit at 100 ms. The case has to reach that
  // limit yet end within a second, because the expected text has a time starting with "0.".
  const Finished run =
      run_fixture({"-Z", "unstable-options", "--ensure-time", "--exact", "slow"},
                  {{"TARV_TEST_UNSTABLE", "1"}, {"TARV_TEST_TIME_INTEGRATION", "50,100"}});
  EXPECT_EQ(run.status, 101);
  EXPECT_NE(run.out.find("test slow ... FAILED (time limit exceeded) <0."), std::string::npos)
      << run.out << run.err;
}

TEST(FixtureRun, FailFastEndsTheProcessWithoutReportingTheCaseStillRunning) {
  // Two threads let both cases run side by side, and slow must still be running when the other one
  // fails. It then appears neither by name nor in the counts, which read 0 passed and 1 failed.
  const Finished run = run_fixture(
      {"-Z", "unstable-options", "--fail-fast", "--test-threads", "2", "slow", "fails_with_output"},
      {{"TARV_TEST_UNSTABLE", "1"}});
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("test fails_with_output ... FAILED\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("test slow"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("test result: FAILED. 0 passed; 1 failed;"), std::string::npos) << run.out;
}

TEST(FixtureRun, MalformedThreadCountStopsBeforeAnyReport) {
  // Zero is a number but not a positive one, and " 4" is refused for its leading blank, which the
  // backquotes in the message keep visible.
  for (const char* value : {"0", "abc", " 4"}) {
    const Finished run = run_fixture({}, {{"TARV_TEST_THREADS", value}});
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 101) << value;
    // The variable is checked before the "running" line is written, so standard output stays
    // empty.
    EXPECT_EQ(run.out, "") << value;
    // The check lives in the engine, whose lines no test here pins.
    EXPECT_EQ(test_support::without_lines_in(normalised(run.err), "runner/settings/variables.cpp"),
              "\nthread 'main' (<tid>) panicked at runner/settings/variables.cpp:<line>:<col>:\n"
              "TARV_TEST_THREADS is `" +
                  std::string(value) + "`, should be a positive integer.\n" + kNote)
        << value;
  }
}

TEST(FixtureRun, PlusSignedThreadCountIsAccepted) {
  const Finished run = run_fixture({"--exact", "passes"}, {{"TARV_TEST_THREADS", "+4"}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("\nrunning 1 test\ntest passes ... ok\n"), std::string::npos) << run.out;
}

TEST(FixtureRun, ClosedStandardOutputIsAnIoErrorOfTheRun) {
  const Finished run = run_fixture({"--exact", "passes"}, {}, true);
  // A normal exit shows that the failed write came back as an error; death by SIGPIPE would leave
  // `exited` false.
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 101);
  // Searching backwards from position 0 can match only at the very start, so this is a "starts
  // with" check.
  EXPECT_EQ(run.err.rfind("error: ", 0), 0U) << run.err;
  EXPECT_NE(run.err.find("broken pipe"), std::string::npos) << run.err;
}

TEST(FixtureRun, RejectedCommandLineWritesTheErrorLine) {
  const Finished run = run_fixture({"-x"});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "error: Unrecognized option: 'x'\n");
}

TEST(FixtureRun, StackOverflowEndsTheProcessWithItsOwnLine) {
  // The default stack, and the smallest the system allows, where the thread's own data takes a
  // good share of the stack. ThreadSanitizer's thread-local data alone outgrows the smallest.
#if defined(__SANITIZE_THREAD__)
  const std::vector<const char*> min_stacks = {""};
#else
  const std::vector<const char*> min_stacks = {"", "1"};
#endif
  for (const char* min_stack : min_stacks) {
    std::map<std::string, std::string> env = {{"RUNNER_FIXTURE_DANGEROUS", "1"}};
    // An empty entry leaves the variable unset, which is how the default stack is chosen.
    if (*min_stack != '\0') env["TARV_TEST_MIN_STACK"] = min_stack;
    const Finished run = run_fixture({"--test-threads", "2", "--exact", "overflows_stack"}, env);
    // The process ends by SIGABRT after writing its own line, not by the fault signal of the
    // overflow.
    EXPECT_FALSE(run.exited) << min_stack;
    EXPECT_EQ(run.status, SIGABRT) << min_stack;
    EXPECT_EQ(normalised(run.err), "\nthread 'overflows_stack' (<tid>) has overflowed its stack\n")
        << min_stack;
    // The heading had already reached the pipe before the overflow, and no result line follows it.
    EXPECT_EQ(run.out, "\nrunning 1 test\n") << min_stack;
  }
}

TEST(FixtureRun, StackOverflowOnTheMainThreadNamesItMain) {
  // With --nocapture the case's own line goes straight to standard output, so it is there although
  // the process dies before any report.
  const Finished run = run_fixture({"--bench", "--nocapture", "--exact", "overflows_stack_on_main"},
                                   {{"RUNNER_FIXTURE_DANGEROUS", "1"}});
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.status, SIGABRT);
  EXPECT_EQ(normalised(run.err), "\nthread 'main' (<tid>) has overflowed its stack\n");
  // The name "main" is the runner's own: the system still knows the process by its file.
  EXPECT_NE(run.out.find("process name: runner_fixture\n"), std::string::npos) << run.out;
}

TEST(FixtureRun, TerminateWritesTheCaptureThenTheReportAndAborts) {
  const Finished run = run_fixture({"--test-threads", "2", "--exact", "terminates"},
                                   {{"RUNNER_FIXTURE_DANGEROUS", "1"}});
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.status, SIGABRT);
  // The captured text comes out bare, without a block heading, while the report goes to standard
  // error.
  EXPECT_EQ(run.out, "\nrunning 1 test\noutput before terminate\n");
  // Reported at the case's own place: the column is where its name starts, not a call's.
  EXPECT_EQ(
      test_support::without_thread_ids(run.err),
      "\nthread 'terminates' (<tid>) panicked at runner/tests/fixture/runner_fixture.cpp:101:11:\n"
      "escaped a noexcept function\n" +
          std::string(kNote));
}

TEST(FixtureRun, DangerousCasesStayOutOfOrdinaryRuns) {
  // The environment is empty here, so RUNNER_FIXTURE_DANGEROUS is not set and the dangerous cases
  // must not be listed.
  const Finished run = run_fixture({"--list"});
  EXPECT_EQ(run.status, 0);
  // These are substring searches, so "overflows_stack" also covers overflows_stack_on_main.
  for (const char* dangerous :
       {"overflows_stack", "terminates", "faults_outside_the_stack", "kills_its_process"}) {
    EXPECT_EQ(run.out.find(dangerous), std::string::npos) << dangerous;
  }
  // Without this check an empty list would satisfy the loop above.
  EXPECT_NE(run.out.find("passes: test\n"), std::string::npos) << run.out;
}

}  // namespace
