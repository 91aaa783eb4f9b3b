/*
 * Builds the human-readable text of a run or listing. Some functions return a string for the
 * caller to place, while the section and summary functions write straight to the report writer,
 * which also takes the colour of the verdict.
 */
#include "runner/reporting/formats/console_text.hpp"

#include <algorithm>

#include "runner/core/case_result.hpp"
#include "runner/core/number_text.hpp"
#include "runner/core/utf8.hpp"

namespace runner {
namespace {

/// The mode shown after the name; an ignored case shows none.
std::string_view case_mode(const CaseDescriptor& descriptor) {
  // The first match wins, so an ignored case that is also expected to panic shows no mode, and a
  // panic expectation hides the compile modes.
  if (descriptor.ignore) return {};
  if (descriptor.expected_failure.expected()) return "should panic";
  if (descriptor.fails_to_compile) return "compile fail";
  if (descriptor.compile_only) return "compile";
  return {};
}

}  // namespace

std::string case_label(const CaseDescriptor& descriptor, std::size_t name_width) {
  std::string name = descriptor.name;
  // Width is counted in bytes, and a longer name is left uncut. The filling comes before the mode:
  // "a::b" at width 6 gives "test a::b   ... ".
  if (descriptor.padding == NamePadding::PadOnRight && name.size() < name_width) {
    name.append(name_width - name.size(), ' ');
  }
  const std::string_view mode = case_mode(descriptor);
  std::string label = "test " + name;
  if (!mode.empty()) {
    label += " - ";
    label += mode;
  }
  return label + " ... ";
}

std::string running_text(std::uint64_t count, std::optional<std::uint64_t> seed) {
  std::string text = "\nrunning " + count_text(count, "test");
  if (seed) text += " (shuffle seed: " + std::to_string(*seed) + ")";
  return text + "\n";
}

std::string still_running_text(const CaseDescriptor& descriptor) {
  return "test " + descriptor.name + " has been running for over 60 seconds\n";
}

std::string listing_line(const CaseDescriptor& descriptor, std::string_view kind_word) {
  std::string line = descriptor.name + ": ";
  line += kind_word;
  return line + "\n";
}

void write_section(ReportWriter& writer, std::string_view title,
                   const std::vector<ReportedCase>& cases) {
  const std::string header = "\n" + std::string(title) + ":\n";
  writer.write_plain(header);
  std::vector<std::string> names;
  std::string block;
  for (const ReportedCase& reported : cases) {
    names.push_back(reported.descriptor.name);
    // The name is already stored above, so a case without output still appears in the closing
    // list.
    if (reported.captured.empty()) continue;
    block += "---- " + reported.descriptor.name + " stdout ----\n";
    block += utf8_lossy(reported.captured);
    block += "\n";
  }
  // Without any captured output the header is simply written twice, with nothing between.
  if (!block.empty()) {
    writer.write_plain("\n");
    writer.write_plain(block);
  }
  writer.write_plain(header);
  // Sorting waits until here and touches the names alone, so the output blocks keep the order in
  // which the cases were given.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) writer.write_plain("    " + name + "\n");
}

void write_summary_line(ReportWriter& writer, const RunSummary& summary) {
  writer.write_plain("\ntest result: ");
  if (run_succeeded(summary)) {
    writer.write_colored("ok", Color::Green);
  } else {
    writer.write_colored("FAILED", Color::Red);
  }
  writer.write_plain(". " + std::to_string(summary.passed) + " passed; " +
                     std::to_string(summary.failed) + " failed; " +
                     std::to_string(summary.ignored) + " ignored; " +
                     std::to_string(summary.measured) + " measured; " +
                     std::to_string(summary.filtered_out) + " filtered out");
  // A run without a measured time is shown with a zero duration, so the phrase is present either
  // way.
  writer.write_plain("; finished in " + seconds_text(summary.elapsed.value_or(Duration{}), 2) +
                     "s");
  writer.write_plain("\n\n");
}

}  // namespace runner
