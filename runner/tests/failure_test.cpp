/*
 * Checks the text a failure writes for each backtrace setting. The fixture routes the test
 * thread's output into a buffer, stops once through fail, and hands back just the text which that
 * stop added. The tests then search this text for the header line, the location and the backtrace
 * block. The style is set through configure_failure_reports and outlives a single stop, so
 * teardown has to put it back.
 */
#include "runner/execution/failure.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/execution/capture.hpp"
#include "runner/execution/failure_report.hpp"
#include "runner/settings/variables.hpp"

namespace runner {
namespace {

// Collects the failure reports of the test thread and turns backtraces off again afterwards.
class FailureReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_capture_routing();
    set_thread_capture(buffer_);
  }
  void TearDown() override {
    set_thread_capture(nullptr);
    configure_failure_reports(BacktraceStyle::Off);
  }

  // Stops with a failure and answers the report it wrote.
  std::string report_of_one_stop() {
    // The buffer keeps the reports of earlier stops, so its size beforehand marks where the new
    // one begins.
    const std::size_t before = buffer_->contents().size();
    try {
      fail("stopped here", SourceLocation{"suite/cases.cpp", 3, 9});
    } catch (const FailureStop&) {
    }
    return buffer_->contents().substr(before);
  }

  std::shared_ptr<CaptureBuffer> buffer_ = std::make_shared<CaptureBuffer>();
};

std::size_t frame_lines(const std::string& report) {
  const std::size_t start = report.find("stack backtrace:\n");
  if (start == std::string::npos) return 0;
  // The header's own newline is taken off: a header with three lines after it has four newlines
  // and gives 3. Without a header the answer is 0.
  return static_cast<std::size_t>(std::count(report.begin() + start, report.end(), '\n')) - 1;
}

TEST_F(FailureReportTest, ConfiguredBacktraceStyleHoldsForEveryLaterStop) {
  configure_failure_reports(BacktraceStyle::Short);
  const std::string first = report_of_one_stop();
  const std::string second = report_of_one_stop();
  for (const std::string& report : {first, second}) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(report.rfind("\nthread '", 0), 0U) << report;
    EXPECT_NE(report.find(" panicked at suite/cases.cpp:3:9:\nstopped here\nstack backtrace:\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("note: run with"), std::string::npos) << report;
  }
}

TEST_F(FailureReportTest, BacktraceIsWrittenForAnyValueButZeroAndFullOneListsEveryFrame) {
  struct Row {
    std::optional<std::string> value;
    bool backtrace;
  };
  const Row rows[] = {
      {std::nullopt, false}, {"0", false}, {"1", true}, {"", true}, {"short", true}, {"full", true},
  };
  std::size_t short_frames = 0;
  std::size_t full_frames = 0;
  for (const Row& row : rows) {
    configure_failure_reports(parse_backtrace_style(row.value));
    const std::string report = report_of_one_stop();
    const std::size_t frames = frame_lines(report);
    EXPECT_EQ(frames != 0, row.backtrace) << row.value.value_or("<unset>") << "\n" << report;
    if (row.value == "1") short_frames = frames;
    if (row.value == "full") full_frames = frames;
  }
  // The short form leaves out the reporting machinery's own frames.
  EXPECT_GT(full_frames, short_frames);
}

}  // namespace
}  // namespace runner
