/*
 * Builds and stores a plain text log of case results. `result_log_line` only composes a line and
 * touches no file, while `ResultLog` owns the open file and writes what it is given, so the caller
 * joins the two.
 */
#include "runner/reporting/result_log.hpp"

#include <fcntl.h>

#include "runner/core/case_result.hpp"
#include "runner/core/number_text.hpp"
#include "runner/core/overloaded.hpp"

namespace runner {
namespace {

// The result's word with what the result adds to it; a measured case shows its figures instead.
std::string result_text(const CaseDescriptor& descriptor, const CaseResult& result) {
  // An owned string lets the branches append to it, and gives them all the one return type that
  // `std::visit` requires.
  const std::string word(result_word(result));
  return std::visit(
      Overloaded{
          [&](const result::Ok&) { return word; },
          [&](const result::Failed&) { return word; },
          [&](const result::FailedWithMessage& failed) { return word + ": " + failed.message; },
          [&](const result::Ignored&) {
            if (!descriptor.ignore_message) return word;
            return word + ": " + *descriptor.ignore_message;
          },
          [](const result::Bench& bench) { return bench_samples_text(bench); },
          [&](const result::TimedOut&) { return word + " (time limit exceeded)"; },
      },
      result);
}

}  // namespace

ResultLog::ResultLog(const std::string& path)
    : file_(FileDescriptor::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666,
                                 "cannot create log file " + path)) {}

void ResultLog::write(std::string_view line) {
  file_.write_all(line, "cannot write to the log file");
}

std::string result_log_line(const CaseDescriptor& descriptor, const CaseResult& result,
                            std::optional<Duration> duration) {
  // The outcome comes before the name, so a failure message or ignore reason stands between the
  // result's word and the case name.
  std::string line = result_text(descriptor, result) + " " + descriptor.name;
  if (duration) line += " <" + seconds_text(*duration, 3) + "s>";
  return line + "\n";
}

}  // namespace runner
