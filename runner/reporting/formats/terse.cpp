/*
 * Condenses a run to rows of marks, a dot for a pass and an `i` for an ignored case, each full row
 * closed by a progress text such as ` 40/200`. `run_start` sets the total; each mark or failure
 * then raises `count_`, while `column_` follows how far the current row is filled. Failures and
 * benchmarks are written as words instead of marks, and `run_end` adds the sections and the
 * summary line.
 */
#include "runner/reporting/formats/terse.hpp"

#include <string>

#include "runner/core/case_result.hpp"
#include "runner/core/number_text.hpp"
#include "runner/core/overloaded.hpp"
#include "runner/reporting/formats/console_text.hpp"

namespace runner {
namespace {

/// Result characters on a full line; the progress mark follows them.
constexpr std::uint64_t kLineWidth = 88;

}  // namespace

TerseReport::TerseReport(std::unique_ptr<OutputSink> sink, const ReportSettings& settings)
    : writer_(std::move(sink), settings.use_color),
      name_width_(settings.name_width),
      parallel_(settings.parallel),
      show_output_(settings.show_output) {}

void TerseReport::list_start() {}

void TerseReport::list_entry(const CaseDescriptor& descriptor, std::string_view kind_word) {
  // A listing is written at once; it goes out in one piece at its end.
  writer_.write_plain(listing_line(descriptor, kind_word));
}

void TerseReport::list_end(const ListSummary&) { writer_.flush(); }

void TerseReport::run_start(std::uint64_t count, std::optional<std::uint64_t> seed) {
  total_ = count;
  writer_.write_plain(running_text(count, seed));
  writer_.flush();
}

void TerseReport::case_started(const CaseDescriptor& descriptor) {
  // Only cases padded on the right get their label ahead of the result; for the others a name
  // written here would break into the row of marks.
  if (!parallel_ && descriptor.padding == NamePadding::PadOnRight) {
    writer_.write_plain(case_label(descriptor, name_width_));
  }
  writer_.flush();
}

void TerseReport::case_still_running(const CaseDescriptor& descriptor) {
  writer_.write_plain(still_running_text(descriptor));
  writer_.flush();
}

void TerseReport::case_result(const CaseDescriptor& descriptor, const CaseResult& result,
                              std::optional<Duration>, std::string_view) {
  std::visit(Overloaded{
                 [&](const result::Ok&) { write_mark(".", Color::Green); },
                 [&](const result::AnyFailed auto&) { write_failure(descriptor); },
                 [&](const result::Ignored&) { write_mark("i", Color::Yellow); },
                 [&](const result::Bench& bench) { write_bench(descriptor, bench); },
                 [&](const result::TimedOut&) { write_failure(descriptor); },
             },
             result);
  writer_.flush();
}

bool TerseReport::run_end(const RunSummary& summary) {
  if (show_output_) write_section(writer_, "successes", summary.successes);
  // Cases over their time limit count as failed but are not listed here.
  if (summary.failed != 0) write_section(writer_, "failures", summary.failures);
  write_summary_line(writer_, summary);
  // A run of a single ignored case would otherwise show no reason for it. Both tests are needed:
  // with a total of 5 and one case ignored, the message is left out.
  if (summary.total == 1 && summary.ignored_list.size() == 1) {
    const CaseDescriptor& ignored = summary.ignored_list.front().descriptor;
    if (ignored.ignore_message) {
      writer_.write_plain("test: " + ignored.name + ", ignore_message: " + *ignored.ignore_message +
                          "\n\n");
    }
  }
  writer_.flush();
  return run_succeeded(summary);
}

void TerseReport::write_mark(std::string_view mark, Color color) {
  writer_.write_colored(mark, color);
  ++count_;
  ++column_;
  if (column_ % kLineWidth == kLineWidth - 1) write_progress();
}

// After 3 marks in a run of 10, a failure first closes the row with ` 3/10`, then writes its own
// line and brings `count_` to 4. It leaves `column_` at zero, so a second failure straight after
// it writes no progress text.
void TerseReport::write_failure(const CaseDescriptor& descriptor) {
  // A failure gets a line of its own; the mark that ends the partial line shows the count
  // before this failure.
  if (column_ != 0) write_progress();
  ++count_;
  writer_.write_plain(descriptor.name + " --- ");
  writer_.write_colored("FAILED", Color::Red);
  writer_.write_plain("\n");
}

void TerseReport::write_bench(const CaseDescriptor& descriptor, const result::Bench& bench) {
  // `case_started` writes no label in a parallel run, so it is supplied here.
  if (parallel_) writer_.write_plain(case_label(descriptor, name_width_));
  writer_.write_colored("bench", Color::Cyan);
  writer_.write_plain(": " + bench_samples_text(bench) + "\n");
}

void TerseReport::write_progress() {
  writer_.write_plain(" " + std::to_string(count_) + "/" + std::to_string(total_) + "\n");
  // Must go with the line end above: left over zero, it would make a failure that comes next write
  // a progress text on an empty row.
  column_ = 0;
}

}  // namespace runner
