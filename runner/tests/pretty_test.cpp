/*
 * Drives the pretty report with scripted runs and compares the exact bytes that reach a sink in
 * memory. A test fills in the settings, builds a formatter over a StringSink, feeds it events
 * through ScriptedRun or the listing calls, and reads the fixture's record, sometimes in the
 * middle of a run. Colours appear in the expected text as markers such as {green} and {reset}. A
 * run begins with start, its results follow, and end writes the sections and the summary and
 * returns whether the run passed; tests that look only at result lines leave end out.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include "runner/reporting/report_formatter.hpp"
#include "testing/report_fakes.hpp"

namespace runner {
namespace {

using namespace test_support;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Builds the formatters and holds what they write. The format in the settings is overwritten with
// Pretty, so a test of another format has to call make_formatter itself. Colour needs both
// use_color and a terminal sink: with terminal false the expected text has no markers, even from
// colored settings.
struct PrettyReportTest : testing::Test {
  std::unique_ptr<ReportFormatter> make(ReportSettings settings, bool terminal = true) {
    settings.format = ReportFormat::Pretty;
    return make_formatter(settings, std::make_unique<StringSink>(record, terminal));
  }
  static ReportSettings colored(bool parallel) {
    ReportSettings settings;
    settings.use_color = true;
    settings.parallel = parallel;
    return settings;
  }

  // Belongs to the fixture, so it outlives the formatters, which are locals of the test bodies.
  // Sinks made through make all write here, so a second run in the same test needs a record of its
  // own.
  SinkRecord record;
};

/// A run with every kind of test outcome, fed to `report` as parallel workers deliver it.
bool mixed_parallel_run(ReportFormatter& report) {
  ScriptedRun run(report);
  run.start(5);
  // All five cases start before the first result, as with parallel workers. Nothing may be written
  // for a start here, or the names would run together on one line.
  for (const char* name : {"golden_a", "golden_b", "golden_c", "golden_d", "golden_e"}) {
    run.started(test_case(name));
  }
  run.result(test_case("golden_a"), result::Ok{}, std::nullopt, "passing output\n");
  run.result(test_case("golden_b"), result::Failed{}, std::nullopt, "out line\n");
  run.result(ignored_case("golden_c", "slow"), result::Ignored{});
  run.result(ignored_case("golden_d", std::nullopt), result::Ignored{});
  run.result(test_case("golden_e"), result::FailedWithMessage{"boom"}, std::nullopt, "x");
  return run.end(milliseconds(1234), 3);
}

TEST_F(PrettyReportTest, ParallelRunWritesWholeLinesThenFailuresAndSummary) {
  const auto report = make(colored(true));
  EXPECT_FALSE(mixed_parallel_run(*report));
  // The output of golden_a is left out because it passed and show_output is off. The output of
  // golden_e has no line break at its end, so the note follows it directly as "xnote: boom". The
  // arguments of end show up in the summary: 1234 ms as 1.23s, and 3 as the filtered count.
  EXPECT_EQ(record.bytes, R"(
running 5 tests
test golden_a ... {green}ok{reset}
test golden_b ... {red}FAILED{reset}
test golden_c ... {yellow}ignored, slow{reset}
test golden_d ... {yellow}ignored{reset}
test golden_e ... {red}FAILED{reset}

failures:

---- golden_b stdout ----
out line

---- golden_e stdout ----
xnote: boom

failures:
    golden_b
    golden_e

test result: {red}FAILED{reset}. 1 passed; 2 failed; 2 ignored; 0 measured; 3 filtered out; finished in 1.23s

)");
  EXPECT_FALSE(record.unflushed);
}

TEST_F(PrettyReportTest, RawSinkOrColourOffGetsTheSameBytesWithoutColour) {
  const auto colored_report = make(colored(true));
  mixed_parallel_run(*colored_report);
  const std::string expected = without_markers(record.bytes);

  // Each pass takes away one of the two conditions for colour: first a raw sink with the setting
  // on, then a terminal with the setting off. Both must give the coloured report minus its
  // markers.
  for (const bool terminal : {false, true}) {
    SinkRecord plain;
    ReportSettings settings = colored(true);
    settings.use_color = !terminal;  // a raw sink ignores the colour setting
    const auto report = make_formatter(settings, std::make_unique<StringSink>(plain, terminal));
    mixed_parallel_run(*report);
    EXPECT_EQ(plain.bytes, expected) << "terminal " << terminal;
  }
}

TEST_F(PrettyReportTest, SerialRunWritesTheLabelBeforeTheCaseRuns) {
  const auto report = make(colored(false));
  ScriptedRun run(*report);
  run.start(1, 42);
  run.started(test_case("golden_setup"));
  // Looked at before the result arrives: a serial run has already written and flushed the label,
  // without a line break, so the name of a case that hangs can be seen. The result then completes
  // the same line.
  EXPECT_EQ(record.bytes, "\nrunning 1 test (shuffle seed: 42)\ntest golden_setup ... ");
  EXPECT_FALSE(record.unflushed);
  run.result(test_case("golden_setup"), result::Ok{});
  // 5 ms is half of the last decimal shown and is rounded up to 0.01s.
  EXPECT_TRUE(run.end(milliseconds(5)));
  EXPECT_EQ(record.bytes, R"(
running 1 test (shuffle seed: 42)
test golden_setup ... {green}ok{reset}

test result: {green}ok{reset}. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.01s

)");
}

TEST_F(PrettyReportTest, EmptyRunAnnouncesZeroTestsAndSucceeds) {
  const auto report = make(colored(true), false);
  ScriptedRun run(*report);
  run.start(0);
  // The 9 filtered cases appear only in the summary; a run with nothing to do counts as passed.
  EXPECT_TRUE(run.end(Duration::zero(), 9));
  EXPECT_EQ(record.bytes, R"(
running 0 tests

test result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 9 filtered out; finished in 0.00s

)");
}

// Cases that never started are not failures, but a run cut short is not a pass either.
TEST_F(PrettyReportTest, InterruptedRunWithoutFailedCasesIsAFailedRun) {
  const auto report = make(colored(false), false);
  ScriptedRun run(*report);
  run.start(2);
  run.run(test_case("golden_setup"), result::Ok{});
  run.interrupt(SIGTERM);
  // Only one of the two announced cases is counted and none has failed, so the result comes from
  // the interrupt and not from the failure count.
  EXPECT_FALSE(run.end(Duration::zero()));
  EXPECT_EQ(record.bytes, R"(
running 2 tests
test golden_setup ... ok

test result: FAILED. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s

)");
}

// The thresholds are inclusive: exactly 500 ms is already yellow and exactly 1 s already red. The
// 61 s case is only yellow because its kind has higher limits. The suffix has its own colour,
// apart from that of the result, so a passing case can carry a yellow time; a result without a
// duration gets no suffix.
TEST_F(PrettyReportTest, TimeSuffixIsColouredByTheKindsThresholds) {
  ReportSettings settings = colored(true);
  settings.time_options = TimeOptions{};  // integration: warn 500 ms, critical 1 s
  const auto report = make(settings);
  CaseDescriptor other_kind = test_case("golden_unknown_kind");
  other_kind.kind = CaseKind::Unknown;  // warn 60 s, critical 120 s
  ScriptedRun run(*report);
  run.start(5);
  run.result(test_case("golden_fast"), result::Ok{}, milliseconds(4));
  run.result(test_case("golden_slow"), result::Ok{}, milliseconds(500));
  run.result(test_case("golden_slower"), result::Failed{}, milliseconds(1000));
  run.result(other_kind, result::Ok{}, seconds(61));
  run.result(test_case("golden_no_duration"), result::Ok{});
  EXPECT_EQ(record.bytes, R"(
running 5 tests
test golden_fast ... {green}ok{reset} <0.004s>
test golden_slow ... {green}ok{reset}{yellow} <0.500s>{reset}
test golden_slower ... {red}FAILED{reset}{red} <1.000s>{reset}
test golden_unknown_kind ... {green}ok{reset}{yellow} <61.000s>{reset}
test golden_no_duration ... {green}ok{reset}
)");
}

TEST_F(PrettyReportTest, TimeSuffixIsPlainWithColourOff) {
  ReportSettings settings = colored(true);
  settings.use_color = false;
  settings.time_options = TimeOptions{};
  const auto report = make(settings);
  ScriptedRun run(*report);
  run.start(1);
  // Two seconds is past the critical threshold, so the suffix would be red if colour were on.
  run.result(test_case("golden_slower"), result::Ok{}, seconds(2));
  EXPECT_EQ(record.bytes, "\nrunning 1 test\ntest golden_slower ... ok <2.000s>\n");
}

TEST_F(PrettyReportTest, TimeLimitFailuresHaveTheirOwnSection) {
  ReportSettings settings = colored(true);
  settings.time_options = TimeOptions{true};
  const auto report = make(settings);
  ScriptedRun run(*report);
  run.start(2);
  run.result(test_case("golden_late"), result::TimedOut{}, milliseconds(1500), "late output");
  run.result(test_case("golden_b"), result::Failed{}, milliseconds(1));
  EXPECT_FALSE(run.end(seconds(2)));
  // A timed-out case counts among the 2 failed but is listed only in its own section, with its
  // output. The plain failures section has golden_b alone, and as that case printed nothing, its
  // heading is followed straight away by the list of names.
  EXPECT_EQ(record.bytes, R"(
running 2 tests
test golden_late ... {red}FAILED (time limit exceeded){reset}{red} <1.500s>{reset}
test golden_b ... {red}FAILED{reset} <0.001s>

failures:

failures:
    golden_b

failures (time limit exceeded):

---- golden_late stdout ----
late output

failures (time limit exceeded):
    golden_late

test result: {red}FAILED{reset}. 0 passed; 2 failed; 0 ignored; 0 measured; 0 filtered out; finished in 2.00s

)");
}

// The names are sorted and not in order of completion: golden_z ends first but is listed after
// golden_m. The ignored case is no success and stays out of the list. With no output to show, the
// first heading stands empty.
TEST_F(PrettyReportTest, ShowOutputListsSuccessesSortedEvenWithoutOutput) {
  ReportSettings settings = colored(true);
  settings.show_output = true;
  const auto report = make(settings, false);
  ScriptedRun run(*report);
  run.start(3);
  run.result(test_case("golden_z"), result::Ok{});
  run.result(test_case("golden_m"), result::Ok{});
  run.result(ignored_case("golden_i", "why"), result::Ignored{});
  EXPECT_TRUE(run.end(milliseconds(20)));
  EXPECT_EQ(record.bytes, R"(
running 3 tests
test golden_z ... ok
test golden_m ... ok
test golden_i ... ignored, why

successes:

successes:
    golden_m
    golden_z

test result: ok. 2 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out; finished in 0.02s

)");
}

TEST_F(PrettyReportTest, SectionDecodesInvalidOutputAndKeepsTrailingLineBreaks) {
  ReportSettings settings = colored(true);
  settings.show_output = true;
  const auto report = make(settings, false);
  ScriptedRun run(*report);
  run.start(1);
  run.result(test_case("golden_a"), result::Ok{}, std::nullopt, "bad \xFF\nend\n");
  run.end(Duration::zero());
  // The byte \xFF becomes U+FFFD. Two blank lines follow "end": the output's own line break is
  // kept, the section adds one after the output, and the next heading begins with another.
  EXPECT_NE(record.bytes.find("\nsuccesses:\n\n---- golden_a stdout ----\nbad \xEF\xBF\xBD\nend\n\n"
                              "\nsuccesses:\n    golden_a\n"),
            std::string::npos)
      << record.bytes;
}

TEST_F(PrettyReportTest, StillRunningWarningStandsOnItsOwnLine) {
  const auto report = make(colored(true));
  ScriptedRun run(*report);
  run.start(1);
  run.started(test_case("golden_setup"));
  // Comes between start and result. A parallel run has written nothing for the case yet, so the
  // warning splits no line, and the result still gets a whole line afterwards.
  report->case_still_running(test_case("golden_setup"));
  run.result(test_case("golden_setup"), result::Ok{});
  EXPECT_EQ(record.bytes, R"(
running 1 test
test golden_setup has been running for over 60 seconds
test golden_setup ... {green}ok{reset}
)");
}

// The mode follows the name, except for an ignored case, which shows its name alone. Only a name
// marked PadOnRight is filled up to name_width: bench_x has 7 characters and gets 5 spaces, while
// the shorter names among the tests stay as they are.
TEST_F(PrettyReportTest, LabelShowsTheModeAndPadsBenchmarkNames) {
  ReportSettings settings = colored(true);
  settings.name_width = 12;
  const auto report = make(settings);
  CaseDescriptor panics = test_case("golden_p");
  panics.expected_failure.mode = ExpectedFailure::Mode::Any;
  CaseDescriptor compile_fail = test_case("golden_cf");
  compile_fail.fails_to_compile = true;
  CaseDescriptor compile = test_case("golden_c");
  compile.compile_only = true;
  CaseDescriptor ignored_panics = ignored_case("golden_ip", std::nullopt);
  ignored_panics.expected_failure.mode = ExpectedFailure::Mode::Any;
  CaseDescriptor bench = test_case("bench_x");
  bench.padding = NamePadding::PadOnRight;
  ScriptedRun run(*report);
  run.start(5);
  run.result(panics, result::Ok{});
  run.result(compile_fail, result::Ok{});
  run.result(compile, result::Ok{});
  run.result(ignored_panics, result::Ignored{});
  // The median 1,500 is right-aligned in 14 characters, and the 0 at the end leaves out the
  // throughput.
  run.result(bench, result::Bench{1'500, 20, 30'000, 0});
  EXPECT_EQ(record.bytes, R"(
running 5 tests
test golden_p - should panic ... {green}ok{reset}
test golden_cf - compile fail ... {green}ok{reset}
test golden_c - compile ... {green}ok{reset}
test golden_ip ... {yellow}ignored{reset}
test bench_x      ... {cyan}bench{reset}:          1,500 ns/iter (+/- 20)
)");
}

TEST_F(PrettyReportTest, ListingEndsWithTheCounts) {
  ReportSettings settings;
  settings.listing = true;
  const auto report = make(settings);
  report->list_start();
  report->list_entry(test_case("golden_setup"), "test");
  report->list_entry(test_case("golden_deliver"), "test");
  report->list_entry(test_case("bench_x"), "benchmark");
  // The first two counts are tests and benchmarks, each with its own singular or plural. The blank
  // line before them appears only after at least one entry; an empty listing begins with the
  // counts.
  report->list_end({2, 1, 0});
  EXPECT_EQ(record.bytes,
            "golden_setup: test\ngolden_deliver: test\nbench_x: benchmark\n"
            "\n2 tests, 1 benchmark\n");
}

TEST_F(PrettyReportTest, EmptyListingPrintsOnlyTheCounts) {
  ReportSettings settings;
  settings.listing = true;
  const auto report = make(settings);
  report->list_start();
  report->list_end({});
  EXPECT_EQ(record.bytes, "0 tests, 0 benchmarks\n");
}

TEST_F(PrettyReportTest, JunitListingIsPrintedPretty) {
  ReportSettings settings;
  settings.listing = true;
  settings.format = ReportFormat::Junit;
  // Built without the fixture's make, which would replace Junit with Pretty and leave nothing to
  // test.
  const auto report = make_formatter(settings, std::make_unique<StringSink>(record, false));
  report->list_start();
  report->list_entry(test_case("golden_setup"), "test");
  report->list_end({1, 0, 0});
  EXPECT_EQ(record.bytes, "golden_setup: test\n\n1 test, 0 benchmarks\n");
}

}  // namespace
}  // namespace runner
