#pragma once

#include <memory>
#include <string>

#include "runner/reporting/report_formatter.hpp"

namespace runner {

/// A stream of JSON records, one per line, each written whole as its event happens.
class JsonReport : public ReportFormatter {
 public:
  JsonReport(std::unique_ptr<OutputSink> sink, const ReportSettings& settings)
      : sink_(std::move(sink)), show_output_(settings.show_output) {}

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
  /// Writes "{ <fields> }" and the line break with a single write, so no record is ever split.
  void write_record(const std::string& fields);

  std::unique_ptr<OutputSink> sink_;
  bool show_output_;
};

}  // namespace runner
