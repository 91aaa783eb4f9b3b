/*
 * Holds what the full-length report needs between calls: the writer that owns the sink, and
 * settings copied at construction that no method changes afterwards. Nothing about a case is
 * remembered from call to call, so with one worker the line left open by `case_started` relies on
 * the next call being `case_result` for that same case.
 */
#pragma once

#include <memory>
#include <optional>

#include "runner/reporting/formats/report_writer.hpp"
#include "runner/reporting/report_formatter.hpp"

namespace runner {

/// The default human report: one line per case, then the sections and the summary line.
class PrettyReport : public ReportFormatter {
 public:
  PrettyReport(std::unique_ptr<OutputSink> sink, const ReportSettings& settings);

  void list_start() override;
  void list_entry(const CaseDescriptor& descriptor, std::string_view kind_word) override;
  void list_end(const ListSummary& summary) override;
  void run_start(std::uint64_t count, std::optional<std::uint64_t> seed) override;
  void case_started(const CaseDescriptor& descriptor) override;
  void case_still_running(const CaseDescriptor& descriptor) override;
  void case_result(const CaseDescriptor& descriptor, const CaseResult& result,
                   std::optional<Duration> duration, std::string_view captured) override;
  bool run_end(const RunSummary& summary) override;

 private:
  void write_result_word(const CaseDescriptor& descriptor, const CaseResult& result);
  void write_time_suffix(const CaseDescriptor& descriptor, Duration duration);

  ReportWriter writer_;
  std::size_t name_width_;
  // Empty when time reporting is off, and then `write_time_suffix` must not be called.
  std::optional<TimeOptions> time_options_;
  bool parallel_;
  bool show_output_;
};

}  // namespace runner
