/*
 * Builds the help page as one string: a usage line, a row for each option, fixed paragraphs and
 * the test attribute entries. Option rows and attribute entries both pass their text through
 * wrap_text, then join_indented, which hangs continuation lines under the column where the text
 * began. Widths are counted in bytes, so the alignment holds for ASCII text.
 */
#include "runner/cli/help.hpp"

#include <algorithm>

namespace runner {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Runs of blanks give no empty words. The returned views point into the caller's text, which must
// outlive them.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Greedy filling: a word joins the current line if it fits with its separating space. At width 10,
// "aaaa bbbbb cc" gives "aaaa bbbbb" (4 + 1 + 5 = 10) and then "cc". A word longer than the width
// is not split but gets a line of its own.
void fill_line(std::string_view line, std::size_t width, std::vector<std::string>& out) {
  std::string current;
  for (std::string_view word : split_words(line)) {
    if (!current.empty() && current.size() + 1 + word.size() > width) {
      out.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before being filled again.
      current.clear();
    }
    if (!current.empty()) current += ' ';
    current += word;
  }
  if (!current.empty()) out.push_back(std::move(current));
}

std::string option_names(const OptionSpec& option, bool any_short) {
  std::string left = "    ";
  if (option.short_name != '\0') {
    left += '-';
    left += option.short_name;
    left += option.long_name.empty() ? " " : ", ";
  } else if (any_short) {
    // Four spaces stand in for "-x, ", keeping long names aligned with those of rows that have a
    // short name.
    left += "    ";
  }
  if (!option.long_name.empty()) {
    left += "--";
    left += option.long_name;
    left += ' ';
  }
  if (option.kind != OptionKind::Flag) left += option.hint;
  return left;
}

// Lines joined so that each continuation starts at `indent`.
std::string join_indented(const std::vector<std::string>& lines, std::size_t indent) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n' + std::string(indent, ' ');
    text += lines[i];
  }
  return text;
}

// The raw string keeps its line breaks, including those right after the opening parenthesis and
// before the closing one.
constexpr std::string_view kClosingParagraphs = R"(

The FILTER string is tested against the name of all tests, and only those
tests whose names contain the filter are run. Multiple filter strings may
be passed, which will run all tests matching any of the filters.

By default, all tests are run in parallel. This can be altered with the
--test-threads flag when running tests (set it to 1).

By default, the tests are run in alphabetical order. Use --shuffle to run
the tests in random order. Pass the generated "shuffle seed" to
--shuffle-seed to run the tests in the same order again. Note that
--shuffle and --shuffle-seed do not affect whether the tests are run in
parallel.

All tests have their standard output and standard error captured by default.
This can be overridden with the --no-capture flag to a value other than "0".
Logging is not captured by default.

Test Attributes:

)";

// The widest line of the closing text, which the attribute entries keep to as well.
constexpr std::size_t kClosingWidth = kHelpOptionColumn + kHelpDescriptionWidth;

struct AttributeEntry {
  std::string_view marker;
  std::string_view explanation;  // lines end where the entry must break
};

constexpr AttributeEntry kAttributeEntries[] = {
    {"TARV_TEST(name)", "A test to be run; the function takes no arguments."},
    {"TARV_BENCH(name, timer)",
     "A benchmark to be run; the function takes one argument, the benchmark timer."},
    {"should_fail",
     "A test marked with it passes only if its code stops with a failure, for instance a "
     "failed check. A message may be given that the failure text must contain, e.g.\n"
     "`TARV_TEST(name, should_fail(\"expected text\"))`."},
    {"ignore",
     "Makes the runner ignore the test during normal runs.\n"
     "Running with --ignored or --include-ignored will run\n"
     "these tests."},
};

std::string attribute_entry(const AttributeEntry& entry) {
  std::string head = "    `" + std::string(entry.marker) + "`  - ";
  // Continuation lines start under the explanation. For `ignore` the head is 16 characters, so the
  // text wraps at kClosingWidth - 16. The subtraction is unsigned, so a marker must leave the head
  // shorter than kClosingWidth.
  const std::size_t indent = head.size();
  return head + join_indented(wrap_text(entry.explanation, kClosingWidth - indent), indent) + '\n';
}

}  // namespace

// Line feeds in the text are hard breaks, and each piece between them is filled separately. Blank
// lines vanish because fill_line adds nothing for them, and empty text gives no lines at all.
std::vector<std::string> wrap_text(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string_view rest = trim(text);
  while (!rest.empty()) {
    // Without a line feed, find returns npos, which min turns into the remaining length.
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    // A carriage return before the line end belongs to the line end; white space splitting
    // drops it in any case.
    fill_line(line, width, lines);
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return lines;
}

std::string help_row(const OptionSpec& option, bool any_short) {
  std::string row = option_names(option, any_short);
  // Names that reach or pass the description column push the description onto the next line;
  // shorter ones are padded, so at least one space separates the two.
  if (row.size() < kHelpOptionColumn) {
    row.append(kHelpOptionColumn - row.size(), ' ');
  } else {
    row += '\n' + std::string(kHelpOptionColumn, ' ');
  }
  row += join_indented(wrap_text(option.description, kHelpDescriptionWidth), kHelpOptionColumn);
  return row;
}

std::string help_text(std::string_view program, std::span<const OptionSpec> rows) {
  // Settled over all rows first, because one short name anywhere changes the padding of every row
  // without one.
  const bool any_short = std::any_of(
      rows.begin(), rows.end(), [](const OptionSpec& option) { return option.short_name != '\0'; });
  std::string text = "Usage: " + std::string(program) + " [OPTIONS] [FILTERS...]\n\nOptions:\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += '\n';
    text += help_row(rows[i], any_short);
  }
  // Ends the last option row. The closing text brings two line feeds of its own, so two blank
  // lines follow.
  text += '\n';
  text += kClosingParagraphs;
  for (const AttributeEntry& entry : kAttributeEntries) text += attribute_entry(entry);
  return text;
}

void print_help(std::ostream& out, std::string_view program, std::span<const OptionSpec> rows) {
  out << help_text(program, rows);
}

}  // namespace runner
