/*
 * Checks the help output at three levels: the whole text byte for byte, single option rows, and
 * the word wrapper below them. The rows come from shown_options(), so adding or rewording an
 * option means changing the golden text as well. The layout tests split text with lines_of and
 * measure it against kHelpOptionColumn and kHelpDescriptionWidth, which lets them state rules that
 * hold for each row rather than exact wording. The wrapping test uses no options and calls
 * wrap_text directly.
 */
#include "runner/cli/help.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runner/cli/option_table.hpp"

namespace runner {
namespace {

// Empty lines inside the text are kept, but a final line break adds no extra entry: "a\n\nb\n"
// gives "a", "" and "b". An empty text gives no lines at all.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Note the blank that ends the first line of each row whose names fill the option column.
constexpr std::string_view kExpectedHelp = R"(Usage: golden_tarv [OPTIONS] [FILTERS...]

Options:
        --include-ignored 
                        Run ignored and not ignored tests
        --ignored       Run only ignored tests
        --force-run-in-process 
                        Forces tests to run in-process when built without
                        exception support
        --exclude-should-panic 
                        Excludes tests marked as `should_fail`
        --test          Run tests and not benchmarks
        --bench         Run benchmarks instead of tests
        --list          List all tests and benchmarks
        --fail-fast     Don't start new tests after the first failure
    -h, --help          Display this message
        --logfile PATH  Write logs to the specified file (deprecated)
        --no-capture    don't capture stdout/stderr of each task, allow
                        printing directly
        --test-threads n_threads
                        Number of threads used for running tests in parallel
        --skip FILTER   Skip tests whose names contain FILTER (this flag can
                        be used multiple times)
    -q, --quiet         Display one character per test instead of one line.
                        Alias to --format=terse
        --exact         Exactly match filters rather than by substring
        --color auto|always|never
                        Configure coloring of output:
                        auto = colorize if stdout is a tty and tests are run
                        on serially (default);
                        always = always colorize output;
                        never = never colorize output;
        --format pretty|terse|json|junit
                        Configure formatting of output:
                        pretty = Print verbose output;
                        terse = Display one character per test;
                        json = Output a json document;
                        junit = Output a JUnit document
        --show-output   Show captured stdout of successful tests
    -Z unstable-options Enable nightly-only flags:
                        unstable-options = Allow use of experimental features
        --report-time   Show execution time of each test.
                        Threshold values for colorized output can be
                        configured via
                        `TARV_TEST_TIME_UNIT`, `TARV_TEST_TIME_INTEGRATION`
                        and
                        `TARV_TEST_TIME_DOCTEST` environment variables.
                        Expected format of environment variable is
                        `VARIABLE=WARN_TIME,CRITICAL_TIME`.
                        Durations must be specified in milliseconds, e.g.
                        `500,2000` means that the warn time
                        is 0.5 seconds, and the critical time is 2 seconds.
                        Not available for --format=terse
        --ensure-time   Treat excess of the test execution time limit as
                        error.
                        Threshold values for this option can be configured via
                        `TARV_TEST_TIME_UNIT`, `TARV_TEST_TIME_INTEGRATION`
                        and
                        `TARV_TEST_TIME_DOCTEST` environment variables.
                        Expected format of environment variable is
                        `VARIABLE=WARN_TIME,CRITICAL_TIME`.
                        `CRITICAL_TIME` here means the limit that should not
                        be exceeded by test.
        --shuffle       Run tests in random order
        --shuffle-seed SEED
                        Run tests in random order; seed the random number
                        generator with SEED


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

    `TARV_TEST(name)`  - A test to be run; the function takes no arguments.
    `TARV_BENCH(name, timer)`  - A benchmark to be run; the function takes one
                                 argument, the benchmark timer.
    `should_fail`  - A test marked with it passes only if its code stops with
                     a failure, for instance a failed check. A message may be
                     given that the failure text must contain, e.g.
                     `TARV_TEST(name, should_fail("expected text"))`.
    `ignore`  - Makes the runner ignore the test during normal runs.
                Running with --ignored or --include-ignored will run
                these tests.
)";

TEST(Help, WholeTextForTheOptionTable) {
  // Plain equality, so blanks at line ends and the two empty lines before the FILTER paragraph
  // count as well.
  EXPECT_EQ(help_text("golden_tarv", shown_options()), kExpectedHelp);
}

TEST(Help, PrintHelpWritesTheWholeText) {
  std::ostringstream out;
  // The stream version must write the same text as help_text and add nothing, not even a line
  // break.
  print_help(out, "golden_tarv", shown_options());
  EXPECT_EQ(out.str(), kExpectedHelp);
}

TEST(Help, NoLineIsWiderThanBothColumnsUnlessItIsOneLongWord) {
  // Must be longer than kHelpDescriptionWidth, or its line would not count as too wide.
  const std::string long_word(70, 'w');
  OptionSpec wide{};
  wide.long_name = "wide";
  wide.description = "short words first " + long_word + " and then more short words";
  // A copy of the rows, so the extra one joins this text only and the shared table stays as it is.
  std::vector<OptionSpec> rows(shown_options().begin(), shown_options().end());
  rows.push_back(wide);
  const std::vector<std::string> lines = lines_of(help_text("golden_tarv", rows));
  int long_lines = 0;
  for (const std::string& line : lines) {
    // The limit is the option column plus the description width, and it applies to each line of
    // the text, the prose after the options included.
    if (line.size() <= kHelpOptionColumn + kHelpDescriptionWidth) continue;
    ++long_lines;
    // A line over the limit must hold the long word alone at the description column; the short
    // words before and after it go on lines of their own.
    EXPECT_EQ(line, std::string(kHelpOptionColumn, ' ') + long_word);
  }
  // Exactly one long line: with none, the loop would pass without having checked the long word.
  EXPECT_EQ(long_lines, 1);
}

TEST(Help, ContinuationLinesOfOptionRowsStartAtTheDescriptionColumn) {
  const std::string indent(kHelpOptionColumn, ' ');
  for (const OptionSpec& option : shown_options()) {
    const std::vector<std::string> lines = lines_of(help_row(option, true));
    SCOPED_TRACE(option.display_name());
    // Stops here when a row is empty, because the next check reads the first line.
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with("    "));
    for (std::size_t i = 1; i < lines.size(); ++i) {
      EXPECT_TRUE(lines[i].starts_with(indent)) << lines[i];
      // Together with the check above, this puts the text exactly at the description column and
      // not further right.
      EXPECT_NE(lines[i][kHelpOptionColumn], ' ') << lines[i];
    }
  }
}

TEST(Help, HiddenOptionIsAcceptedButNeverListed) {
  const std::string text = help_text("golden_tarv", shown_options());
  EXPECT_EQ(text.find("--nocapture"), std::string::npos);
  // Exactly one option is left out of the shown rows, and it is the last of the table. A second
  // hidden option, or a row added after the hidden one, breaks these two checks.
  EXPECT_EQ(shown_options().size() + 1, option_table().size());
  EXPECT_TRUE(option_table().back().hidden);
}

TEST(Help, RowsWithoutShortNamesSkipTheShortColumnOnlyWhenSomeRowHasOne) {
  OptionSpec only_long{};
  only_long.long_name = "alone";
  only_long.description = "Text";
  // The flag says whether some row has a short name. If so, a long name starts at column 8 to
  // leave room for it, otherwise at column 4. The description starts at column 24 both ways: 8 + 7
  // + 9 blanks, or 4 + 7 + 13.
  EXPECT_EQ(help_row(only_long, true), "        --alone         Text");
  EXPECT_EQ(help_row(only_long, false), "    --alone             Text");

  OptionSpec only_short{};
  only_short.short_name = 'x';
  // An option of this kind shows its hint after the name, one blank apart. With no long name set,
  // the row holds just "-x VALUE", padded to the same column 24.
  only_short.kind = OptionKind::Repeatable;
  only_short.hint = "VALUE";
  only_short.description = "Text";
  EXPECT_EQ(help_row(only_short, true), "    -x VALUE            Text");
}

TEST(Help, UsageLineCarriesTheProgramName) {
  EXPECT_TRUE(help_text("...", shown_options()).starts_with("Usage: ... [OPTIONS] [FILTERS...]\n"));
}

// One call of wrap_text with the lines it must give. `width` is the longest line allowed, end
// included; only a single word may exceed it.
struct WrapCase {
  std::string text;
  std::size_t width;
  std::vector<std::string> lines;
};

TEST(Help, WrappingFillsGreedilyPerStoredLine) {
  // A line may be exactly as long as the width: "one two" fits in 7 and "aa bb" in 5, but at 4 it
  // splits. The 12 letters of "enormousword" are never cut and stand alone even at width 5. Line
  // breaks in the text always end a line, so "short" is not joined to the next words although 40
  // would hold them. Runs of blanks and tabs shrink to one blank, carriage returns vanish, and
  // lines with nothing but blanks give no output.
  const std::vector<WrapCase> cases = {
      {"", 10, {}},
      {"  \n \n ", 10, {}},
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 8, {"one two", "three"}},
      {"aa bb", 5, {"aa bb"}},
      {"aa bb", 4, {"aa", "bb"}},
      {"tiny enormousword x", 5, {"tiny", "enormousword", "x"}},
      {"a   b\t\tc", 20, {"a b c"}},
      {"first\r\n\n            second  line\r\n", 20, {"first", "second line"}},
      {"short\nlines stay apart", 40, {"short", "lines stay apart"}},
  };
  for (const WrapCase& c : cases) {
    // Prints the text quoted and escaped, so cases made of blanks and line breaks can be told
    // apart in a failure.
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(wrap_text(c.text, c.width), c.lines);
  }
}

}  // namespace
}  // namespace runner
