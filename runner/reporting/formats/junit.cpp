/*
 * Writes a run as one JUnit XML document. The XML declaration goes out when the run starts,
 * results are then only stored, and the suite is built at the end, because its opening tag carries
 * totals that are not known earlier. Class and case names are derived from the kind of case and
 * the way its name is written. The start call must come first and the end call last for the
 * document to be whole.
 */
#include "runner/reporting/formats/junit.hpp"

#include <filesystem>
#include <string_view>

#include "runner/core/case_result.hpp"
#include "runner/core/markup_escape.hpp"
#include "runner/core/number_text.hpp"
#include "runner/core/overloaded.hpp"
#include "runner/core/signal_name.hpp"

namespace runner {
namespace {

/// The class of a doctest case whose name holds no " - " to split at.
constexpr std::string_view kDoctestClass = "doctest";

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  // Text of nothing but whitespace ends here; past this point a last non-space character is sure
  // to exist, so the length below cannot go wrong.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Splits at the last "::", so "a::b::c" gives class "a::b" and name "c". A name without one sits
// at the top level and takes the class passed in.
JunitNames unit_names(const std::string& name, std::string_view top_level_class) {
  const std::size_t last = name.rfind("::");
  if (last == std::string::npos) return {std::string(top_level_class), name};
  return {name.substr(0, last), name.substr(last + 2)};
}

JunitNames doctest_names(const std::string& name) {
  // The first " - " is the split, so any later one stays in the case name: "file - item - x" gives
  // class "file" and name "item - x".
  const std::size_t separator = name.find(" - ");
  if (separator == std::string::npos) {
    return {std::string(kDoctestClass), std::string(trimmed(name))};
  }
  const std::string_view view = name;
  return {std::string(trimmed(view.substr(0, separator))),
          std::string(trimmed(view.substr(separator + 3)))};
}

// Starts with a space so that calls can be chained inside a tag. The value is escaped here and
// callers pass it raw; the attribute name is written as it is.
std::string attribute(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + xml_attribute(value) + "\"";
}

std::string system_out(std::string_view captured) {
  return "<system-out>" + xml_cdata(captured) + "</system-out>";
}

/// The element of a failed case: its failure element, then the captured output when there is
/// some (shown whatever the output setting).
std::string failed_element(const std::string& open, const std::string& failure,
                           std::string_view captured) {
  // The opening tag arrives without its ">", which is added here.
  std::string element = open + ">" + failure;
  if (!captured.empty()) element += system_out(captured);
  return element + "</testcase>";
}

}  // namespace

// Names are split only for unit and doctest cases; an integration case keeps its full name under a
// fixed class. An unknown kind leaves the switch and reaches the last return.
JunitNames junit_names(const CaseDescriptor& descriptor, std::string_view top_level_class) {
  switch (descriptor.kind) {
    case CaseKind::Integration:
      return {"integration", descriptor.name};
    case CaseKind::Unit:
      return unit_names(descriptor.name, top_level_class);
    case CaseKind::Doctest:
      return doctest_names(descriptor.name);
    case CaseKind::Unknown:
      break;
  }
  return {"unknown", descriptor.name};
}

std::string program_junit_class(std::string_view program_path) {
  const std::string file_name = std::filesystem::path(program_path).filename().string();
  // Only the last path component is used: "out/bin/app" gives "app", while "out/bin/" has an empty
  // file name and falls back to the fixed class.
  return file_name.empty() ? std::string(kUnnamedProgramClass) : file_name;
}

// Both arguments are unused: the test count comes from the summary at the end, and the seed is not
// reported.
void JunitReport::run_start(std::uint64_t, std::optional<std::uint64_t>) {
  sink_->write(R"(<?xml version="1.0" encoding="UTF-8"?>)");
  sink_->flush();
}

void JunitReport::case_result(const CaseDescriptor& descriptor, const CaseResult& result,
                              std::optional<Duration> duration, std::string_view captured) {
  // The captured view is copied into a string, since the stored result is read only at the end of
  // the run. A missing duration becomes zero, so the time attribute can always be written.
  results_.push_back(
      {descriptor, result, duration.value_or(Duration::zero()), std::string(captured)});
}

bool JunitReport::run_end(const RunSummary& summary) {
  std::string cases;
  for (const StoredResult& stored : results_) cases += testcase_element(stored);
  std::uint64_t tests = summary.total;
  std::uint64_t failures = summary.failed;
  // An interrupted run reports fewer cases than it selected, and may have no failed case to
  // show: the interrupt is a failed element of its own, and the counts are those of the
  // elements, so that readers of either see the same failed run.
  if (summary.interrupted_by != 0) {
    cases += interrupted_element(summary.interrupted_by);
    tests = results_.size() + 1;
    ++failures;
  }
  std::string document = "<testsuites>";
  document += "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\"" +
              attribute("failures", std::to_string(failures)) +
              attribute("tests", std::to_string(tests)) +
              attribute("skipped", std::to_string(summary.ignored)) + " >";
  document += cases;
  document += "<system-out/><system-err/></testsuite></testsuites>\n";
  // Emptied only after the elements and the count were taken from it, so a later run on the same
  // object would not repeat these cases.
  results_.clear();
  sink_->write(document);
  sink_->flush();
  return run_succeeded(summary);
}

std::string JunitReport::interrupted_element(int signal) const {
  // Built by hand because no stored case stands behind it; the fixed class "run" and type
  // "interrupt" set it apart from a failed test.
  return "<testcase classname=\"run\" name=\"interrupted\" time=\"0\"><failure" +
         attribute("message", "run interrupted by " + signal_name(signal)) +
         " type=\"interrupt\"/></testcase>";
}

// An ignored case yields an empty string, so it has no element and shows up only in the suite's
// skipped count.
std::string JunitReport::testcase_element(const StoredResult& stored) const {
  const JunitNames names = junit_names(stored.descriptor, top_level_class_);
  // Leaves the tag open, without ">", so that each outcome can close it at once with "/>" or go on
  // with child elements.
  const auto open = [&] {
    return "<testcase" + attribute("classname", names.class_name) +
           attribute("name", names.case_name) +
           attribute("time", shortest_decimal(to_seconds(stored.duration)));
  };
  return std::visit(
      Overloaded{
          [&](const result::Ok&) {
            // A passing case shows its output only when the setting asks for it, and without
            // output it becomes a single self-closed element.
            if (stored.captured.empty() || !show_output_) return open() + "/>";
            return open() + ">" + system_out(stored.captured) + "</testcase>";
          },
          [&](const result::Failed&) {
            return failed_element(open(), "<failure type=\"assert\"/>", stored.captured);
          },
          [&](const result::FailedWithMessage& failed) {
            return failed_element(
                open(), "<failure" + attribute("message", failed.message) + " type=\"assert\"/>",
                stored.captured);
          },
          [](const result::Ignored&) { return std::string(); },
          [&](const result::Bench& bench) {
            // The shared opening is not used here because the class gains a prefix: class "a::b"
            // becomes "benchmark::a::b".
            return "<testcase" + attribute("classname", "benchmark::" + names.class_name) +
                   attribute("name", names.case_name) +
                   attribute("time", shortest_decimal(bench.sum_ns)) + " />";
          },
          [&](const result::TimedOut&) {
            return open() + "><failure type=\"timeout\"/></testcase>";
          },
      },
      stored.result);
}

}  // namespace runner
