/*
 * Pins the exact bytes the terse report format writes, from the opening count to the closing
 * result line. Tests build a formatter over a StringSink that fills the fixture's record, drive it
 * through a ScriptedRun or by direct calls, and then read record.bytes. Colours show up there as
 * tags such as {green} when the sink is made as a terminal. The record outlives the formatters, so
 * a test that builds several of them clears it in between.
 */
#include <gtest/gtest.h>

#include "runner/reporting/report_formatter.hpp"
#include "testing/report_fakes.hpp"

namespace runner {
namespace {

using namespace test_support;
using std::chrono::milliseconds;

struct TerseReportTest : testing::Test {
  std::unique_ptr<ReportFormatter> make(bool terminal, bool parallel = true,
                                        bool show_output = false) {
    ReportSettings settings;
    settings.format = ReportFormat::Terse;
    // Colour is requested for both kinds of sink, so the terminal flag alone decides whether tags
    // appear in the record.
    settings.use_color = true;
    settings.parallel = parallel;
    settings.show_output = show_output;
    settings.name_width = 10;
    return make_formatter(settings, std::make_unique<StringSink>(record, terminal));
  }

  SinkRecord record;
};

// 200 cases split into 87 + 87 + 26 marks. The figure after a full line is the running total, so
// the second reads 174/200, and the last, partial line ends without one.
TEST_F(TerseReportTest, FullLinesHold87MarksFollowedByProgress) {
  const auto report = make(false);
  ScriptedRun run(*report);
  run.start(200);
  for (int i = 0; i < 200; ++i) run.run(test_case("golden_" + std::to_string(i)), result::Ok{});
  EXPECT_TRUE(run.end(milliseconds(840)));
  EXPECT_EQ(record.bytes, "\nrunning 200 tests\n" + std::string(87, '.') + " 87/200\n" +
                              std::string(87, '.') + " 174/200\n" + std::string(26, '.') +
                              "\ntest result: ok. 200 passed; 0 failed; 0 ignored; 0 measured; "
                              "0 filtered out; finished in 0.84s\n\n");
  EXPECT_FALSE(record.unflushed);
}

// The failure comes sixth, after five marks, so the open line is closed with 5/9 before the
// failure gets its own line. The next marks start a fresh line. In the failure section the
// captured output comes before the message, which is written as a note.
TEST_F(TerseReportTest, FailureEndsThePartialLineAndStandsAlone) {
  const auto report = make(true);
  ScriptedRun run(*report);
  run.start(9);
  for (int i = 0; i < 4; ++i) run.run(test_case("golden_" + std::to_string(i)), result::Ok{});
  run.run(ignored_case("golden_i", std::nullopt), result::Ignored{});
  run.run(test_case("golden_f"), result::FailedWithMessage{"bad exit code"}, std::nullopt,
          "tool said no\n");
  for (int i = 6; i < 9; ++i) run.run(test_case("golden_" + std::to_string(i)), result::Ok{});
  EXPECT_FALSE(run.end(milliseconds(1000)));
  EXPECT_EQ(record.bytes, R"(
running 9 tests
{green}.{reset}{green}.{reset}{green}.{reset}{green}.{reset}{yellow}i{reset} 5/9
golden_f --- {red}FAILED{reset}
{green}.{reset}{green}.{reset}{green}.{reset}
failures:

---- golden_f stdout ----
tool said no
note: bad exit code

failures:
    golden_f

test result: {red}FAILED{reset}. 7 passed; 1 failed; 1 ignored; 0 measured; 0 filtered out; finished in 1.00s

)");
}

// With no marks on the line there is nothing to close, so neither failure is preceded by a count
// such as 0/2. The run is not ended, which is why the expected text stops after the second
// failure.
TEST_F(TerseReportTest, FirstResultFailingWritesNoProgressMark) {
  const auto report = make(false);
  ScriptedRun run(*report);
  run.start(2);
  run.run(test_case("golden_f"), result::Failed{});
  run.run(test_case("golden_g"), result::Failed{});
  EXPECT_EQ(record.bytes, "\nrunning 2 tests\ngolden_f --- FAILED\ngolden_g --- FAILED\n");
}

// A timed-out case counts as failed and makes end return false, yet both failures headings stay
// empty: neither its name nor its output "late" is written there.
TEST_F(TerseReportTest, TimeLimitFailuresAreCountedButNotListed) {
  const auto report = make(false);
  ScriptedRun run(*report);
  run.start(2);
  run.run(test_case("golden_a"), result::Ok{});
  run.run(test_case("golden_late"), result::TimedOut{}, milliseconds(2000), "late");
  EXPECT_FALSE(run.end(milliseconds(2100)));
  EXPECT_EQ(record.bytes, R"(
running 2 tests
. 1/2
golden_late --- FAILED

failures:

failures:

test result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in 2.10s

)");
}

// The note needs a run of exactly one case, ignored with a reason. It follows the result line, and
// the run still counts as successful.
TEST_F(TerseReportTest, SingleIgnoredCaseWithReasonGetsANote) {
  const auto report = make(false);
  ScriptedRun run(*report);
  run.start(1);
  run.run(ignored_case("golden_stop_all", "needs a daemon"), result::Ignored{});
  EXPECT_TRUE(run.end(Duration::zero()));
  EXPECT_EQ(record.bytes, R"(
running 1 test
i
test result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out; finished in 0.00s

test: golden_stop_all, ignore_message: needs a daemon

)");
}

// Each script breaks one condition for the note: the first has a single case but no reason, the
// second has a reason but two cases.
TEST_F(TerseReportTest, NoNoteWithoutReasonOrWithMoreCases) {
  struct Script {
    std::vector<CaseDescriptor> cases;
  };
  const Script scripts[] = {
      {{ignored_case("golden_a", std::nullopt)}},
      {{ignored_case("golden_a", "why"), test_case("golden_b")}},
  };
  for (const Script& script : scripts) {
    record = {};
    const auto report = make(false);
    ScriptedRun run(*report);
    run.start(script.cases.size());
    for (const CaseDescriptor& c : script.cases) {
      // The two results are different types, so both arms are converted to CaseResult to give the
      // conditional a common type.
      run.run(c, c.ignore ? CaseResult(result::Ignored{}) : CaseResult(result::Ok{}));
    }
    run.end(Duration::zero());
    EXPECT_EQ(record.bytes.find("ignore_message"), std::string::npos) << record.bytes;
  }
}

// The output "hello" has no final newline, but the report must still end that line before the
// blank one that follows.
TEST_F(TerseReportTest, ShowOutputWritesTheSuccessesSection) {
  const auto report = make(false, true, /*show_output=*/true);
  ScriptedRun run(*report);
  run.start(1);
  run.run(test_case("golden_a"), result::Ok{}, std::nullopt, "hello");
  run.end(Duration::zero());
  EXPECT_EQ(record.bytes, R"(
running 1 test
.
successes:

---- golden_a stdout ----
hello

successes:
    golden_a

test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s

)");
}

TEST_F(TerseReportTest, BenchmarksGetTheirLabelAndFigures) {
  CaseDescriptor bench = test_case("bench_x");
  // Pads the seven letters of bench_x to the name width of 10, which gives three spaces before the
  // " ... " separator.
  bench.padding = NamePadding::PadOnRight;
  for (const bool parallel : {false, true}) {
    record = {};
    const auto report = make(true, parallel);
    ScriptedRun run(*report);
    run.start(2);
    run.run(test_case("golden_a"), result::Ok{});
    run.run(bench, result::Bench{2'000'000, 1'000, 0, 64});
    EXPECT_EQ(record.bytes,
              "\nrunning 2 tests\n{green}.{reset}test bench_x    ... {cyan}bench{reset}:"
              "      2,000,000 ns/iter (+/- 1,000) = 64 MB/s\n")
        << "parallel " << parallel;
  }
}

TEST_F(TerseReportTest, StillRunningWarningMatchesPretty) {
  const auto report = make(false);
  report->case_still_running(test_case("golden_setup"));
  EXPECT_EQ(record.bytes, "test golden_setup has been running for over 60 seconds\n");
}

// The settings are built by hand because make() has no listing switch. list_end receives a count
// of one test, and still nothing may follow the entry.
TEST_F(TerseReportTest, ListingHasNoCountsLine) {
  ReportSettings settings;
  settings.format = ReportFormat::Terse;
  settings.listing = true;
  const auto report = make_formatter(settings, std::make_unique<StringSink>(record, false));
  report->list_start();
  report->list_entry(test_case("golden_setup"), "test");
  report->list_end({1, 0, 0});
  EXPECT_EQ(record.bytes, "golden_setup: test\n");
}

}  // namespace
}  // namespace runner
