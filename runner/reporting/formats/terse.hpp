/*
 * Keeps the position of a compact report in three counters that tie its methods together.
 * `run_start` has to come before the first result, since until then the total is zero and a
 * progress text would read ` 1/0`. The counters are plain integers without a lock, which relies on
 * the base interface being called from one thread, one call at a time.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "runner/reporting/formats/report_writer.hpp"
#include "runner/reporting/report_formatter.hpp"

namespace runner {

/// The compact human report: one character per passing or ignored case, with progress marks.
class TerseReport : public ReportFormatter {
 public:
  TerseReport(std::unique_ptr<OutputSink> sink, const ReportSettings& settings);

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
  void write_mark(std::string_view mark, Color color);
  void write_failure(const CaseDescriptor& descriptor);
  void write_bench(const CaseDescriptor& descriptor, const result::Bench& bench);
  void write_progress();

  ReportWriter writer_;
  std::size_t name_width_;
  bool parallel_;
  bool show_output_;
  std::uint64_t count_ = 0;
  // Zero means that the current row is empty, which tells `write_failure` that there is no row to
  // close.
  std::uint64_t column_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace runner
