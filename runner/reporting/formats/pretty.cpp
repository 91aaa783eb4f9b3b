/*
 * Prints a line for each case result with its outcome in words, then the closing sections and a
 * summary line. Text gathers in the shared `writer_` and goes out when a step flushes it. With one
 * worker a result line is built by two calls, the label by `case_started` and the outcome by
 * `case_result`. In parallel `case_result` writes both, since other cases may report in between.
 */
#include "runner/reporting/formats/pretty.hpp"

#include <string>

#include "runner/core/case_result.hpp"
#include "runner/core/number_text.hpp"
#include "runner/core/overloaded.hpp"
#include "runner/reporting/formats/console_text.hpp"

namespace runner {

PrettyReport::PrettyReport(std::unique_ptr<OutputSink> sink, const ReportSettings& settings)
    : writer_(std::move(sink), settings.use_color),
      name_width_(settings.name_width),
      time_options_(settings.time_options),
      parallel_(settings.parallel),
      show_output_(settings.show_output) {}

void PrettyReport::list_start() {}

void PrettyReport::list_entry(const CaseDescriptor& descriptor, std::string_view kind_word) {
  // A listing is written at once; it goes out in one piece at its end.
  writer_.write_plain(listing_line(descriptor, kind_word));
}

void PrettyReport::list_end(const ListSummary& summary) {
  // The blank line sets the totals off from the entries above; when both counts are zero there are
  // no entries to set off.
  if (summary.tests + summary.benchmarks != 0) writer_.write_plain("\n");
  writer_.write_plain(count_text(summary.tests, "test") + ", " +
                      count_text(summary.benchmarks, "benchmark") + "\n");
  writer_.flush();
}

void PrettyReport::run_start(std::uint64_t count, std::optional<std::uint64_t> seed) {
  writer_.write_plain(running_text(count, seed));
  writer_.flush();
}

void PrettyReport::case_started(const CaseDescriptor& descriptor) {
  // With one worker the label goes out before the case runs and the result completes the line.
  if (!parallel_) writer_.write_plain(case_label(descriptor, name_width_));
  // Sends the unfinished line now, so that the name shows while the case runs; without this flush
  // the label would wait in the sink until the result step.
  writer_.flush();
}

void PrettyReport::case_still_running(const CaseDescriptor& descriptor) {
  writer_.write_plain(still_running_text(descriptor));
  writer_.flush();
}

void PrettyReport::case_result(const CaseDescriptor& descriptor, const CaseResult& result,
                               std::optional<Duration> duration, std::string_view) {
  if (parallel_) writer_.write_plain(case_label(descriptor, name_width_));
  write_result_word(descriptor, result);
  // Both must be present: `write_time_suffix` dereferences `time_options_` without a check of its
  // own.
  if (time_options_ && duration) write_time_suffix(descriptor, *duration);
  writer_.write_plain("\n");
  writer_.flush();
}

bool PrettyReport::run_end(const RunSummary& summary) {
  if (show_output_) write_section(writer_, "successes", summary.successes);
  // `failed` also counts the cases that ran over their time limit, which have a list of their own.
  // With one such case and no other failure, `failed` is 1 while `failures` is empty, so only the
  // second section is written.
  if (summary.failed != 0) {
    if (!summary.failures.empty()) write_section(writer_, "failures", summary.failures);
    if (!summary.time_failures.empty()) {
      write_section(writer_, "failures (time limit exceeded)", summary.time_failures);
    }
  }
  write_summary_line(writer_, summary);
  writer_.flush();
  return run_succeeded(summary);
}

void PrettyReport::write_result_word(const CaseDescriptor& descriptor, const CaseResult& result) {
  std::visit(
      Overloaded{
          [&](const result::Ok&) { writer_.write_colored("ok", Color::Green); },
          [&](const result::AnyFailed auto&) { writer_.write_colored("FAILED", Color::Red); },
          [&](const result::Ignored&) {
            writer_.write_colored(
                descriptor.ignore_message ? "ignored, " + *descriptor.ignore_message : "ignored",
                Color::Yellow);
          },
          [&](const result::Bench& bench) {
            writer_.write_colored("bench", Color::Cyan);
            writer_.write_plain(": " + bench_samples_text(bench));
          },
          [&](const result::TimedOut&) {
            writer_.write_colored("FAILED (time limit exceeded)", Color::Red);
          },
      },
      result);
}

void PrettyReport::write_time_suffix(const CaseDescriptor& descriptor, Duration duration) {
  const std::string suffix = " <" + seconds_text(duration, 3) + "s>";
  const TimeThreshold threshold = time_options_->threshold_for(descriptor.kind);
  // The critical limit is tested first, since a duration past both limits would otherwise stop at
  // yellow. With limits of 0.5 s and 1 s, a case of 1.2 s is red and one of 0.7 s yellow. The text
  // is the same in each branch; only the colour differs.
  if (writer_.use_color() && duration >= threshold.critical) {
    writer_.write_colored(suffix, Color::Red);
  } else if (writer_.use_color() && duration >= threshold.warn) {
    writer_.write_colored(suffix, Color::Yellow);
  } else {
    writer_.write_plain(suffix);
  }
}

}  // namespace runner
