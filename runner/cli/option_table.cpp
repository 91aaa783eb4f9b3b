/*
 * Defines the accepted options as one table that both the scanner and the help work from. Small
 * builders return rows by value, so they nest, and the table is built from them once, on the first
 * request. After that the rows stay fixed, and callers get spans over the same storage instead of
 * copies. Row order carries meaning: duplicates are reported and help is listed in that order, and
 * hidden rows must come last.
 */
#include "runner/cli/option_table.hpp"

#include <cassert>
#include <initializer_list>
#include <vector>

#include "runner/core/environment.hpp"
#include "runner/core/variable_names.hpp"

namespace runner {

namespace {

// Multi-line descriptions are kept the way they read in source: every line after the first
// indented by twelve blanks. The help layout drops that indentation and the empty lines.
std::string indented_lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  bool first = true;
  for (std::string_view line : lines) {
    // The lines `a`, empty and `b` become `a`, two line ends, twelve blanks and `b`. The `first`
    // flag, unlike a test for empty text, still puts a line end after an empty first line.
    if (!first) text += line.empty() ? "\n" : "\n            ";
    text += line;
    first = false;
  }
  return text;
}

// Ends in `and` because the line from `doctest_variable_line` finishes the sentence; the two must
// stay adjacent and in this order.
std::string time_variables_line() {
  return std::string("`") + kTimeUnitVar + "`, `" + kTimeIntegrationVar + "` and";
}

std::string doctest_variable_line() {
  return std::string("`") + kTimeDoctestVar + "` environment variables.";
}

std::string report_time_description() {
  const std::string units = time_variables_line();
  const std::string doctest = doctest_variable_line();
  return indented_lines({
      "Show execution time of each test.",
      "",
      "Threshold values for colorized output can be configured via",
      units,
      doctest,
      "",
      "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.",
      "Durations must be specified in milliseconds, e.g. `500,2000` means that the warn time",
      "is 0.5 seconds, and the critical time is 2 seconds.",
      "",
      "Not available for --format=terse",
  });
}

std::string ensure_time_description() {
  // The same two helpers serve the `report-time` text, so a renamed variable changes in both
  // descriptions.
  const std::string units = time_variables_line();
  const std::string doctest = doctest_variable_line();
  return indented_lines({
      "Treat excess of the test execution time limit as error.",
      "",
      "Threshold values for this option can be configured via",
      units,
      doctest,
      "",
      "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.",
      "",
      "`CRITICAL_TIME` here means the limit that should not be exceeded by test.",
  });
}

// `long_name` is kept as a view, so it must outlive the table, as string literals do;
// `description` is owned by the row. With `sets` left null, the row names no setting that its
// presence turns on.
OptionSpec flag(OptionId id, std::string_view long_name, std::string description,
                bool RunOptions::*sets = nullptr) {
  OptionSpec option{};
  option.id = id;
  option.long_name = long_name;
  option.description = std::move(description);
  option.sets = sets;
  return option;
}

OptionSpec value(OptionId id, std::string_view long_name, std::string_view hint,
                 std::string description) {
  // Starting from a flag row fills the common fields in one place; the kind must then be changed,
  // or the scanner would refuse a value.
  OptionSpec option = flag(id, long_name, std::move(description));
  option.kind = OptionKind::Value;
  option.hint = hint;
  return option;
}

OptionSpec experimental(OptionSpec option) {
  option.experimental = true;
  return option;
}

OptionSpec with_short(char short_name, OptionSpec option) {
  option.short_name = short_name;
  return option;
}

// Each `OptionId` needs its own row here: the scanner sizes its slots by the row count and indexes
// them by id. The 24 rows give slots 0 to 23, and the last enumerator is 23, so dropping a row
// without its enumerator would put that id out of range.
std::vector<OptionSpec> build_table() {
  using enum OptionId;
  std::vector<OptionSpec> rows;
  rows.push_back(flag(IncludeIgnored, "include-ignored", "Run ignored and not ignored tests"));
  rows.push_back(flag(Ignored, "ignored", "Run only ignored tests"));
  rows.push_back(experimental(flag(ForceRunInProcess, "force-run-in-process",
                                   "Forces tests to run in-process when built without "
                                   "exception support",
                                   &RunOptions::force_run_in_process)));
  rows.push_back(experimental(flag(ExcludeShouldPanic, "exclude-should-panic",
                                   "Excludes tests marked as `should_fail`",
                                   &RunOptions::exclude_expected_failures)));
  rows.push_back(flag(Test, "test", "Run tests and not benchmarks"));
  rows.push_back(flag(Bench, "bench", "Run benchmarks instead of tests"));
  rows.push_back(flag(List, "list", "List all tests and benchmarks", &RunOptions::list));
  rows.push_back(
      experimental(flag(FailFast, "fail-fast", "Don't start new tests after the first failure",
                        &RunOptions::fail_fast)));
  rows.push_back(with_short('h', flag(Help, "help", "Display this message")));
  rows.push_back(
      value(Logfile, "logfile", "PATH", "Write logs to the specified file (deprecated)"));
  rows.push_back(flag(NoCapture, "no-capture",
                      "don't capture stdout/stderr of each task, allow printing directly"));
  rows.push_back(value(TestThreads, "test-threads", "n_threads",
                       "Number of threads used for running tests in parallel"));
  OptionSpec skip = value(Skip, "skip", "FILTER",
                          "Skip tests whose names contain FILTER (this flag can be used multiple "
                          "times)");
  // Exempts the row from the duplicate check, so `--skip a --skip b` keeps both filters in order.
  skip.kind = OptionKind::Repeatable;
  rows.push_back(std::move(skip));
  rows.push_back(with_short(
      'q', flag(Quiet, "quiet",
                "Display one character per test instead of one line. Alias to --format=terse")));
  rows.push_back(
      flag(Exact, "exact", "Exactly match filters rather than by substring", &RunOptions::exact));
  // The hint and the listed choices are help text only; the scanner stores whatever value is
  // given.
  rows.push_back(value(
      Color, "color", "auto|always|never",
      indented_lines({"Configure coloring of output:",
                      "auto   = colorize if stdout is a tty and tests are run on serially "
                      "(default);",
                      "always = always colorize output;", "never  = never colorize output;"})));
  rows.push_back(value(
      Format, "format", "pretty|terse|json|junit",
      indented_lines({"Configure formatting of output:", "pretty = Print verbose output;",
                      "terse  = Display one character per test;",
                      "json   = Output a json document;", "junit  = Output a JUnit document"})));
  rows.push_back(flag(ShowOutput, "show-output", "Show captured stdout of successful tests",
                      &RunOptions::show_output));
  // The one row without a long name: it is reached as `-Z`, and messages call it `Z`. It is not
  // marked experimental, since it is what unlocks the rows that are.
  rows.push_back(with_short(
      'Z', value(Unstable, "", "unstable-options",
                 indented_lines({"Enable nightly-only flags:",
                                 "unstable-options = Allow use of experimental features"}))));
  rows.push_back(experimental(flag(ReportTime, "report-time", report_time_description())));
  rows.push_back(experimental(flag(EnsureTime, "ensure-time", ensure_time_description())));
  rows.push_back(experimental(flag(Shuffle, "shuffle", "Run tests in random order")));
  rows.push_back(
      experimental(value(ShuffleSeed, "shuffle-seed", "SEED",
                         "Run tests in random order; seed the random number generator with SEED")));
  // A separate id means that giving `--nocapture` and `--no-capture` once each is no duplicate.
  OptionSpec nocapture = flag(NoCaptureDeprecated, "nocapture", "Deprecated, use `--no-capture`");
  nocapture.hidden = true;
  rows.push_back(std::move(nocapture));
  return rows;
}

const std::vector<OptionSpec>& table() {
  // Initialization of a local static is thread-safe, and the vector never changes afterwards, so
  // spans and row pointers stay valid while it lives.
  static const std::vector<OptionSpec> rows = build_table();
  return rows;
}

}  // namespace

std::string OptionSpec::display_name() const {
  // Relies on each row having at least one name, as neither branch checks for a row without both.
  return long_name.empty() ? std::string(1, short_name) : std::string(long_name);
}

std::span<const OptionSpec> option_table() { return table(); }

std::span<const OptionSpec> shown_options() {
  std::span<const OptionSpec> rows = table();
  // Counts the rows before the first hidden one, 23 of the 24 here. A visible row placed after a
  // hidden one would drop out of the help; the assertion catches that where assertions are
  // enabled.
  std::size_t shown = 0;
  while (shown < rows.size() && !rows[shown].hidden) ++shown;
  // Hidden rows close the table, so the shown ones form its front.
  for (std::size_t i = shown; i < rows.size(); ++i) assert(rows[i].hidden && "hidden rows last");
  return rows.first(shown);
}

}  // namespace runner
