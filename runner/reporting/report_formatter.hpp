#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runner/core/case_descriptor.hpp"
#include "runner/core/records.hpp"
#include "runner/reporting/output_sink.hpp"

namespace runner {

/// The one interface through which the runner feeds a report format. Every operation is called
/// from the runner's own thread, one at a time, and throws `IoError` when a write fails.
class ReportFormatter {
 public:
  virtual ~ReportFormatter() = default;

  /// Called once before the first listed case.
  virtual void list_start() = 0;
  /// Called once per selected case of a listing; `kind_word` is "test" or "benchmark".
  virtual void list_entry(const CaseDescriptor& descriptor, std::string_view kind_word) = 0;
  /// Called once after the last listed case.
  virtual void list_end(const ListSummary& summary) = 0;
  /// Called once before any case runs, with the number of selected cases and the shuffle seed.
  virtual void run_start(std::uint64_t count, std::optional<std::uint64_t> seed) = 0;
  /// Called when a case is handed to a worker.
  virtual void case_started(const CaseDescriptor& descriptor) = 0;
  /// Called at most once per case, when it has run longer than the warning time (parallel runs).
  virtual void case_still_running(const CaseDescriptor& descriptor) = 0;
  /// Called once per case when its outcome arrives.
  virtual void case_result(const CaseDescriptor& descriptor, const CaseResult& result,
                           std::optional<Duration> duration, std::string_view captured) = 0;
  /// Called once, last; answers whether the run succeeded (no failures).
  virtual bool run_end(const RunSummary& summary) = 0;
};

/// The JUnit class of top-level unit cases when nothing names the program under test.
inline constexpr std::string_view kUnnamedProgramClass = "main";

/// What a report object is made from, besides its sink.
struct ReportSettings {
  ReportFormat format = ReportFormat::Pretty;
  /// True for a listing: the junit setting then gives the pretty format.
  bool listing = false;
  bool use_color = false;
  bool parallel = false;
  std::size_t name_width = 0;
  /// Whether the captured output of passing cases is shown too; that of failures always is.
  bool show_output = false;
  /// Present when time reporting is on; gives the thresholds for the time suffix colour.
  std::optional<TimeOptions> time_options;
  /// The JUnit class of the unit cases whose names hold no "::": they sit at the top level of
  /// the program under test, which this names.
  std::string junit_top_level_class{kUnnamedProgramClass};
};

/// Makes the report object for a run or a listing.
std::unique_ptr<ReportFormatter> make_formatter(const ReportSettings& settings,
                                                std::unique_ptr<OutputSink> sink);

}  // namespace runner
