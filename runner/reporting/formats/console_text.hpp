#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/core/case_descriptor.hpp"
#include "runner/core/records.hpp"
#include "runner/reporting/formats/report_writer.hpp"

namespace runner {

/// "test <name> ... " or "test <name> - <mode> ... "; padded names are filled to `name_width`.
std::string case_label(const CaseDescriptor& descriptor, std::size_t name_width);

/// The announcement that opens a run: "\nrunning 9 tests\n", with the seed when shuffled.
std::string running_text(std::uint64_t count, std::optional<std::uint64_t> seed);

/// The warning for a case still running after the warning time.
std::string still_running_text(const CaseDescriptor& descriptor);

/// One line of a listing: "<name>: <kind word>\n".
std::string listing_line(const CaseDescriptor& descriptor, std::string_view kind_word);

/// Writes the section `title` over `cases`: their captured output, then their sorted names.
void write_section(ReportWriter& writer, std::string_view title,
                   const std::vector<ReportedCase>& cases);

/// Writes the closing "test result: " line of a run.
void write_summary_line(ReportWriter& writer, const RunSummary& summary);

}  // namespace runner
