/*
 * Writes the text of a record file and reads it back. `RecordFileText` gathers lines until they
 * are taken, then closes with a count; `parse_record_file` checks the header, then the closing
 * line, then each case line, and last compares the count. One bad line refuses the whole file, and
 * the refusal is returned as text. The field order in `RecordFileText::add` and `case_line` must
 * stay the same.
 */
#include "runner/records/record_file.hpp"

#include <charconv>
#include <cstdint>
#include <utility>

namespace runner {
namespace {

constexpr std::string_view kEndWord = "end ";
constexpr std::string_view kFormatName = "tarv-records ";

void append_number(std::string& text, std::int64_t number) {
  // The longest 64-bit value, the minimum with its sign, takes 20 characters, so `to_chars` cannot
  // run out of room.
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, number);
  text.append(digits, written.ptr);
}

// The next space-ended field of `line`, taken off its front.
std::string_view take_field(std::string_view& line) {
  // Only one space is taken, so two in a row yield an empty field, which neither a number nor an
  // outcome word accepts.
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) {
    const std::string_view field = line;
    line = {};
    return field;
  }
  const std::string_view field = line.substr(0, space);
  line.remove_prefix(space + 1);
  return field;
}

std::optional<std::int64_t> whole_number(std::string_view text) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // `from_chars` stops quietly at the first character it cannot use, so the end is compared too:
  // `12x` is refused, not read as 12.
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || number < 0) {
    return std::nullopt;
  }
  return number;
}

// From `1700 25 failed a b` three fields are taken and `a b` is left as the name. The name is a
// view, so the file's bytes must outlive the result.
std::optional<RecordLine> case_line(std::string_view line) {
  const std::optional<std::int64_t> ended_at = whole_number(take_field(line));
  const std::optional<std::int64_t> duration = whole_number(take_field(line));
  const std::optional<RecordedOutcome> outcome = outcome_of_word(take_field(line));
  if (!ended_at || !duration || !outcome || line.empty()) return std::nullopt;
  return RecordLine{line, RecordFields{*outcome, Duration(*duration), *ended_at}};
}

// Why the file is not one of ours, judged by its first line.
std::string foreign_reason(std::string_view first_line) {
  if (first_line.starts_with(kFormatName)) {
    return "written in another version of the record format (`" + std::string(first_line) + "`)";
  }
  return "not a record file (its first line is not `" + std::string(kRecordFileHeader) + "`)";
}

}  // namespace

RecordFileText::RecordFileText() {
  text_ += kRecordFileHeader;
  text_ += '\n';
}

void RecordFileText::add(const CaseRecord& record) {
  if (record.name.empty() || record.name.find('\n') != std::string::npos) return;
  append_number(text_, record.fields.ended_at_ns);
  text_ += ' ';
  append_number(text_, record.fields.duration.count());
  text_ += ' ';
  text_ += outcome_word(record.fields.outcome);
  text_ += ' ';
  text_ += record.name;
  text_ += '\n';
  // Counted only for lines really written, so a record left out above does not upset the closing
  // count.
  ++lines_;
}

void RecordFileText::end() {
  text_ += kEndWord;
  append_number(text_, lines_);
  text_ += '\n';
}

// `lines_` is kept, so the closing line also counts lines taken earlier.
std::string RecordFileText::take() { return std::exchange(text_, std::string()); }

std::string record_file_text(std::span<const CaseRecord> records) {
  RecordFileText text;
  for (const CaseRecord& record : records) text.add(record);
  text.end();
  return text.take();
}

std::variant<std::vector<RecordLine>, std::string> parse_record_file(std::string_view bytes) {
  const std::size_t first_end = bytes.find('\n');
  if (first_end == std::string_view::npos) {
    return bytes.starts_with(kRecordFileHeader) ? "cut short after its first line"
                                                : foreign_reason(bytes.substr(0, 64));
  }
  if (bytes.substr(0, first_end) != kRecordFileHeader) {
    return foreign_reason(bytes.substr(0, std::min<std::size_t>(first_end, 64)));
  }
  // The closing line is looked for first: a file cut short is skipped whole.
  if (!bytes.ends_with('\n')) return std::string("cut short (its last line is not whole)");
  // The search starts before the final line feed. For the 14-byte header, its line feed and `end
  // 0` with its own, it starts at 19, finds 14, and the last line starts at 15.
  const std::size_t last_start = bytes.rfind('\n', bytes.size() - 2) + 1;
  const std::string_view last = bytes.substr(last_start, bytes.size() - 1 - last_start);
  // With nothing after the header line, `rfind` finds nothing and adding 1 wraps to 0, which the
  // first test catches.
  if (last_start <= first_end || !last.starts_with(kEndWord)) {
    return std::string("cut short (no closing `end` line)");
  }
  const std::optional<std::int64_t> count = whole_number(last.substr(kEndWord.size()));
  if (!count) return "its closing line does not read: `" + std::string(last) + "`";
  std::vector<RecordLine> lines;
  lines.reserve(static_cast<std::size_t>(*count));
  std::size_t start = first_end + 1;
  std::size_t line_number = 2;
  // A line feed stands just before `last_start`, so the `find` below succeeds for each line.
  while (start < last_start) {
    const std::size_t end = bytes.find('\n', start);
    const std::optional<RecordLine> line = case_line(bytes.substr(start, end - start));
    if (!line) return "line " + std::to_string(line_number) + " does not read";
    lines.push_back(*line);
    start = end + 1;
    ++line_number;
  }
  if (static_cast<std::int64_t>(lines.size()) != *count) {
    return "it holds " + std::to_string(lines.size()) + " case lines, its closing line says " +
           std::to_string(*count);
  }
  return lines;
}

}  // namespace runner
