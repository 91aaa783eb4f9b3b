#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runner/reporting/report_formatter.hpp"

namespace runner {

/// One JUnit XML document on a single line: the declaration when the run starts, the rest
/// when it ends. Only serves runs; a listing asked for in this format is printed pretty.
class JunitReport : public ReportFormatter {
 public:
  JunitReport(std::unique_ptr<OutputSink> sink, const ReportSettings& settings)
      : sink_(std::move(sink)),
        show_output_(settings.show_output),
        top_level_class_(settings.junit_top_level_class) {}

  void list_start() override {}
  void list_entry(const CaseDescriptor&, std::string_view) override {}
  void list_end(const ListSummary&) override {}
  void run_start(std::uint64_t count, std::optional<std::uint64_t> seed) override;
  void case_started(const CaseDescriptor&) override {}
  void case_still_running(const CaseDescriptor&) override {}
  void case_result(const CaseDescriptor& descriptor, const CaseResult& result,
                   std::optional<Duration> duration, std::string_view captured) override;
  bool run_end(const RunSummary& summary) override;

 private:
  /// A result kept until the document is written.
  struct StoredResult {
    CaseDescriptor descriptor;
    CaseResult result;
    Duration duration;
    std::string captured;
  };

  std::string testcase_element(const StoredResult& stored) const;
  /// The failed element that stands for the interrupt `signal` of the run.
  std::string interrupted_element(int signal) const;

  std::unique_ptr<OutputSink> sink_;
  bool show_output_;
  std::string top_level_class_;
  std::vector<StoredResult> results_;
};

/// The class and case names under which the document lists a case, chosen by its kind.
struct JunitNames {
  std::string class_name;
  std::string case_name;
};

/// Splits a case name into its JUnit class and case names; a unit case whose name holds no "::"
/// is of `top_level_class`.
JunitNames junit_names(const CaseDescriptor& descriptor, std::string_view top_level_class);

/// The JUnit class of the top-level unit cases of the program at `program_path` (as its first
/// argument gives it): the path's file name, or `kUnnamedProgramClass` when it has none.
std::string program_junit_class(std::string_view program_path);

}  // namespace runner
