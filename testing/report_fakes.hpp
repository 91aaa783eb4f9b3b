#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/core/case_result.hpp"
#include "runner/core/records.hpp"
#include "runner/reporting/output_sink.hpp"
#include "runner/reporting/report_formatter.hpp"

namespace runner::test_support {

/// What a `StringSink` received: all bytes, each write call on its own, and whether anything
/// was written after the last flush.
struct SinkRecord {
  std::string bytes;
  std::vector<std::string> writes;
  bool unflushed = false;
};

/// An output sink that records into a `SinkRecord`. As a terminal it shows colour changes as
/// readable markers: "{green}", "{red}", "{yellow}", "{cyan}", "{color N}", "{reset}".
class StringSink : public OutputSink {
 public:
  StringSink(SinkRecord& record, bool terminal) : record_(record), terminal_(terminal) {}

  void write(std::string_view bytes) override {
    record_.bytes += bytes;
    record_.writes.emplace_back(bytes);
    record_.unflushed = true;
  }
  void flush() override { record_.unflushed = false; }
  bool is_terminal() const override { return terminal_; }
  bool set_foreground(int index) override {
    switch (index) {
      case 1:
        record_.bytes += "{red}";
        break;
      case 2:
        record_.bytes += "{green}";
        break;
      case 3:
        record_.bytes += "{yellow}";
        break;
      case 6:
        record_.bytes += "{cyan}";
        break;
      default:
        record_.bytes += "{color " + std::to_string(index) + "}";
    }
    return true;
  }
  void reset() override { record_.bytes += "{reset}"; }

 private:
  SinkRecord& record_;
  bool terminal_;
};

/// A plain test case of the integration kind, as the golden cases are.
inline CaseDescriptor test_case(std::string name) {
  CaseDescriptor descriptor;
  descriptor.name = std::move(name);
  descriptor.kind = CaseKind::Integration;
  descriptor.source_path = "tests\\golden_tarv.cpp";
  descriptor.start_line = 10;
  descriptor.start_col = 4;
  descriptor.end_line = 10;
  descriptor.end_col = 20;
  return descriptor;
}

inline CaseDescriptor ignored_case(std::string name, std::optional<std::string> reason) {
  CaseDescriptor descriptor = test_case(std::move(name));
  descriptor.ignore = true;
  descriptor.ignore_message = std::move(reason);
  return descriptor;
}

/// Drives a report the way the engine does, keeping the run summary in step: each outcome is
/// counted, as the engine counts it, only after `case_result` has seen the summary.
class ScriptedRun {
 public:
  explicit ScriptedRun(ReportFormatter& report) : report_(report) {}

  void start(std::uint64_t count, std::optional<std::uint64_t> seed = std::nullopt) {
    summary_.total = count;
    report_.run_start(count, seed);
  }
  void started(const CaseDescriptor& descriptor) { report_.case_started(descriptor); }
  void result(const CaseDescriptor& descriptor, const CaseResult& result,
              std::optional<Duration> duration = std::nullopt, std::string captured = {}) {
    report_.case_result(descriptor, result, duration, captured);
    count_outcome(summary_, CaseOutcome{0, descriptor, result, duration, std::move(captured)});
  }
  /// `case_started` followed by `case_result`, as a run with one worker sees a case.
  void run(const CaseDescriptor& descriptor, const CaseResult& outcome,
           std::optional<Duration> duration = std::nullopt, std::string captured = {}) {
    started(descriptor);
    result(descriptor, outcome, duration, std::move(captured));
  }
  /// Marks the run as interrupted by `signal`, as the engine does before its end.
  void interrupt(int signal) { summary_.interrupted_by = signal; }
  bool end(Duration elapsed, std::uint64_t filtered_out = 0) {
    summary_.elapsed = elapsed;
    summary_.filtered_out = filtered_out;
    return report_.run_end(summary_);
  }

 private:
  ReportFormatter& report_;
  RunSummary summary_;
};

/// Removes the colour markers of a terminal `StringSink`, leaving the bytes a raw sink gets.
inline std::string without_markers(std::string text) {
  for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open)) {
    const std::size_t close = text.find('}', open);
    text.erase(open, close - open + 1);
  }
  return text;
}

/// What an outside checker printed on standard output, and its exit status.
struct CheckerResult {
  int status = -1;
  std::string output;
};

/// Writes `input` to a temporary file and runs the shell `command` with the file's path
/// appended, the way the report's readers (jq, xmllint) would meet the output.
inline CheckerResult run_checker(const std::string& command, const std::string& input) {
  // A name of its own: test processes run side by side and would overwrite a shared file.
  std::string path = ::testing::TempDir() + "report_under_check_XXXXXX";
  const int fd = ::mkstemp(path.data());
  CheckerResult result;
  if (fd < 0) return result;
  ::close(fd);
  std::ofstream(path, std::ios::binary) << input;
  FILE* pipe = popen((command + " '" + path + "'").c_str(), "r");
  if (pipe != nullptr) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      result.output.append(buffer, n);
    }
    result.status = pclose(pipe);
  }
  std::remove(path.c_str());
  return result;
}

}  // namespace runner::test_support
