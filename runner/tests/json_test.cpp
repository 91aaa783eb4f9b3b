/*
 * Drives the JSON formatter through scripted events and compares what reaches the sink with the
 * exact records. make() connects a formatter to a StringSink that fills the fixture's `record`;
 * tests then read `record.bytes` for the whole text or `record.writes` for the separate writes.
 * mixed_run is the shared script, used once for the exact text and once for the write boundaries.
 * Some tests also pass the text to jq, so that a separate parser confirms it is valid.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "runner/core/io_error.hpp"
#include "runner/reporting/report_formatter.hpp"
#include "testing/report_fakes.hpp"

namespace runner {
namespace {

using namespace test_support;
using std::chrono::milliseconds;

struct JsonReportTest : testing::Test {
  std::unique_ptr<ReportFormatter> make(bool listing = false, bool show_output = false) {
    ReportSettings settings;
    settings.format = ReportFormat::Json;
    settings.listing = listing;
    settings.show_output = show_output;
    settings.use_color = true;  // JSON never asks for colour, even on a terminal
    return make_formatter(settings, std::make_unique<StringSink>(record, true));
  }

  // The sink writes into this object, so it must outlive the formatter; formatters are locals of
  // the tests and go first.
  SinkRecord record;
};

/// Runs `jq` with `filter` over the records and returns what it printed; fails the test when
/// jq rejects the input.
std::string run_jq(const std::string& records, const std::string& filter) {
  // The filter stands between single quotes, so it must not contain one. With -r strings are
  // printed without quotes or escapes; with -e jq also fails when the last result is false or
  // null.
  const CheckerResult result = run_checker("jq -e -r '" + filter + "'", records);
  EXPECT_EQ(result.status, 0) << "jq rejected:\n" << records;
  return result.output;
}

void mixed_run(ReportFormatter& report) {
  ScriptedRun run(report);
  // Eight cases follow: 2 passed, 3 failed (the timed-out one included), 2 ignored and 1 measured,
  // as the closing record must say.
  run.start(8);
  const CaseDescriptor names[] = {test_case("golden_ok"), test_case("golden_quiet")};
  // Both cases start before either ends, so their records interleave and the result records must
  // carry the names.
  for (const CaseDescriptor& d : names) run.started(d);
  report.case_still_running(test_case("golden_ok"));
  run.result(test_case("golden_ok"), result::Ok{}, milliseconds(3), "printed\n");
  run.result(test_case("golden_quiet"), result::Ok{}, Duration::zero());
  // Durations count nanoseconds, so 41'200'000 is written as 0.0412 seconds.
  run.run(test_case("golden_fail"), result::Failed{}, Duration(41'200'000), "a\t\"b\"\n\x1b[0m");
  // Without a duration the record has no exec_time. The byte FF is not valid UTF-8 and comes out
  // as the replacement character, EF BF BD.
  run.run(test_case("golden_msg"), result::FailedWithMessage{"left != right\n"}, std::nullopt,
          "bad \xFF");
  run.run(ignored_case("golden_ign", std::nullopt), result::Ignored{});
  run.run(ignored_case("golden_why", "needs \"bash\""), result::Ignored{});
  run.run(test_case("golden_late"), result::TimedOut{}, std::chrono::seconds(2), "lost");
  run.run(test_case("bench_x"), result::Bench{1234.5, 10, 2468, 0});
  run.end(Duration(1'500'000'000), 1);
}

TEST_F(JsonReportTest, RunWritesOneRecordPerEvent) {
  const auto report = make();
  mixed_run(*report);
  // The literal is broken up around those three bytes because a raw string takes no escapes. The
  // "printed" text of golden_ok is absent, since output of passing cases is off by default.
  EXPECT_EQ(record.bytes, R"({ "type": "suite", "event": "started", "test_count": 8 }
{ "type": "test", "event": "started", "name": "golden_ok" }
{ "type": "test", "event": "started", "name": "golden_quiet" }
{ "type": "test", "event": "timeout", "name": "golden_ok" }
{ "type": "test", "name": "golden_ok", "event": "ok", "exec_time": 0.003 }
{ "type": "test", "name": "golden_quiet", "event": "ok", "exec_time": 0 }
{ "type": "test", "event": "started", "name": "golden_fail" }
{ "type": "test", "name": "golden_fail", "event": "failed", "exec_time": 0.0412, "stdout": "a\t\"b\"\n\u001b[0m" }
{ "type": "test", "event": "started", "name": "golden_msg" }
{ "type": "test", "name": "golden_msg", "event": "failed", "stdout": "bad )"
                          "\xEF\xBF\xBD"
                          R"(", "message": "left != right\n" }
{ "type": "test", "event": "started", "name": "golden_ign" }
{ "type": "test", "name": "golden_ign", "event": "ignored" }
{ "type": "test", "event": "started", "name": "golden_why" }
{ "type": "test", "name": "golden_why", "event": "ignored", "message": "needs \"bash\"" }
{ "type": "test", "event": "started", "name": "golden_late" }
{ "type": "test", "name": "golden_late", "event": "failed", "exec_time": 2, "stdout": "lost", "reason": "time limit exceeded" }
{ "type": "test", "event": "started", "name": "bench_x" }
{ "type": "bench", "name": "bench_x", "median": 1234.5, "deviation": 10 }
{ "type": "suite", "event": "failed", "passed": 2, "failed": 3, "ignored": 2, "measured": 1, "filtered_out": 1, "exec_time": 1.5 }
)");
}

TEST_F(JsonReportTest, InterruptedRunEndsWithAFailedSuiteRecord) {
  const auto report = make();
  ScriptedRun run(*report);
  run.start(2);
  run.run(test_case("golden_setup"), result::Ok{});
  run.interrupt(SIGINT);
  // One case passed and none failed, yet the interrupt alone makes the run a failure.
  EXPECT_FALSE(run.end(Duration::zero()));
  EXPECT_TRUE(record.bytes.ends_with(
      R"({ "type": "suite", "event": "failed", "passed": 1, "failed": 0, "ignored": 0, "measured": 0, "filtered_out": 0, "exec_time": 0 })"
      "\n"))
      << record.bytes;
}

TEST_F(JsonReportTest, EveryRecordIsOneWholeWriteThatJqAccepts) {
  const auto report = make(false, /*show_output=*/true);
  mixed_run(*report);
  std::size_t lines = 0;
  for (const std::string& write : record.writes) {
    // The first line break must be the last character, so a write holds one complete record.
    EXPECT_EQ(write.find('\n'), write.size() - 1) << write;
    ++lines;
  }
  // 19 records: the suite's start and end, one bench result and 16 of type "test". Those are 8
  // starts, 1 timeout and 7 results, as the benchmark's start is also a "test" record.
  EXPECT_EQ(lines, 19u);
  std::string types = "suite\n";
  for (int i = 0; i < 16; ++i) types += "test\n";
  EXPECT_EQ(run_jq(record.bytes, ".type"), types + "bench\nsuite\n");
}

TEST_F(JsonReportTest, ShowOutputAddsStdoutOfPassingCases) {
  const auto report = make(false, /*show_output=*/true);
  ScriptedRun run(*report);
  run.start(2, 7);
  run.result(test_case("golden_a"), result::Ok{}, std::nullopt, "hi\n");
  // Empty output adds no stdout field, even with show_output on.
  run.result(test_case("golden_b"), result::Ok{}, std::nullopt, "");
  // Ten nanoseconds must come out as 0.00000001, not in exponent form.
  EXPECT_TRUE(run.end(Duration(10)));
  EXPECT_EQ(record.bytes,
            R"({ "type": "suite", "event": "started", "test_count": 2, "shuffle_seed": 7 }
{ "type": "test", "name": "golden_a", "event": "ok", "stdout": "hi\n" }
{ "type": "test", "name": "golden_b", "event": "ok" }
{ "type": "suite", "event": "ok", "passed": 2, "failed": 0, "ignored": 0, "measured": 0, "filtered_out": 0, "exec_time": 0.00000001 }
)");
}

TEST_F(JsonReportTest, BenchmarkThroughputIsWrittenWhenKnown) {
  const auto report = make();
  // The last value is the throughput; mixed_run passes 0 there and gets no mib_per_second field.
  report->case_result(test_case("bench_y"), result::Bench{1e9, 0.25, 0, 300}, std::nullopt, "");
  EXPECT_EQ(
      record.bytes,
      R"({ "type": "bench", "name": "bench_y", "median": 1000000000, "deviation": 0.25, "mib_per_second": 300 })"
      "\n");
}

TEST_F(JsonReportTest, ListingDescribesEachCase) {
  const auto report = make(true);
  report->list_start();
  report->list_entry(test_case("golden_setup"), "test");
  report->list_entry(ignored_case("golden_stop_all", "flaky"), "test");
  // Two tests, no benchmarks, one ignored; the total of 2 is tests plus benchmarks, with the
  // ignored case already among the tests.
  report->list_end({2, 0, 1});
  EXPECT_EQ(record.bytes, R"({ "type": "suite", "event": "discovery" }
{ "type": "test", "event": "discovered", "name": "golden_setup", "ignore": false, "ignore_message": "", "source_path": "tests\\golden_tarv.cpp", "start_line": 10, "start_col": 4, "end_line": 10, "end_col": 20 }
{ "type": "test", "event": "discovered", "name": "golden_stop_all", "ignore": true, "ignore_message": "flaky", "source_path": "tests\\golden_tarv.cpp", "start_line": 10, "start_col": 4, "end_line": 10, "end_col": 20 }
{ "type": "suite", "event": "completed", "tests": 2, "benchmarks": 0, "total": 2, "ignored": 1 }
)");
  run_jq(record.bytes, ".");
}

TEST_F(JsonReportTest, EmptyListingStillOpensAndCloses) {
  const auto report = make(true);
  report->list_start();
  report->list_end({});
  EXPECT_EQ(record.bytes, R"({ "type": "suite", "event": "discovery" }
{ "type": "suite", "event": "completed", "tests": 0, "benchmarks": 0, "total": 0, "ignored": 0 }
)");
}

TEST_F(JsonReportTest, EscapedNamesReadBackAsTheOriginalText) {
  // The second name is split after its hex escapes because such an escape takes in each hex digit
  // that follows, and "esc" and "del" start with some.
  const std::string names[] = {
      "quote \" backslash \\ slash /",
      "tab\tnewline\ncr\rbell\x07"
      "esc\x1b"
      "del\x7f",
      "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80",
  };
  const auto report = make();
  std::string expected;
  for (const std::string& name : names) {
    report->case_started(test_case(name));
    // jq ends each printed name with a line break, on top of those inside the name.
    expected += name + "\n";
  }
  EXPECT_EQ(run_jq(record.bytes, ".name"), expected);
}

TEST_F(JsonReportTest, FailedWriteEndsTheOperationWithTheError) {
  struct FailingSink : StringSink {
    using StringSink::StringSink;
    void write(std::string_view) override { throw IoError(28, "failed to write"); }
  };
  // Built by hand because make() always uses a plain StringSink, whose writes succeed.
  ReportSettings settings;
  settings.format = ReportFormat::Json;
  const auto report = make_formatter(settings, std::make_unique<FailingSink>(record, false));
  EXPECT_THROW(report->run_start(1, std::nullopt), IoError);
}

}  // namespace
}  // namespace runner
