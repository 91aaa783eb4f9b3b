/*
 * These tests check how parse_command_line turns arguments and environment variables into a
 * CommandLineResult. Three tables cover accepted lines, refused lines, and malformed environment
 * settings that are refused as failure reports. Rows reach the parser through parse, which adds a
 * program name and serves variables from a map, so a row depends on its own data and not on the
 * process environment. Accepted rows are compared with the default RunOptions plus the row's
 * changes, while refused rows must match the exact message and leave the output empty. The
 * remaining tests look at which variables are read and in what order, a timings file on disk, the
 * warning and help text, and an empty argument list.
 */
#include "runner/settings/command_line.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "runner/core/environment.hpp"
#include "runner/core/variable_names.hpp"
#include "testing/files.hpp"
#include "testing/scratch_dir.hpp"

namespace runner {

// Readable failure output for the table below.
void PrintTo(const RunOptions& o, std::ostream* os) {
  *os << "{list=" << o.list << " filters=[";
  // Quoting each entry keeps the single filter "a b" distinguishable from the two filters "a" "b"
  // in failure output.
  for (const auto& f : o.filters) *os << '"' << f << "\" ";
  *os << "] exact=" << o.exact << " skip=[";
  for (const auto& s : o.skip) *os << '"' << s << "\" ";
  *os << "] ignored_mode=" << static_cast<int>(o.ignored_mode)
      << " exclude=" << o.exclude_expected_failures << " run_tests=" << o.run_tests
      << " run_benchmarks=" << o.run_benchmarks << " in_process=" << o.force_run_in_process
      << " fail_fast=" << o.fail_fast << " logfile=" << o.logfile.value_or("<none>")
      << " no_capture=" << o.no_capture << " show_output=" << o.show_output
      << " threads=" << (o.test_threads ? std::to_string(*o.test_threads) : "<none>")
      << " color=" << static_cast<int>(o.color) << " format=" << static_cast<int>(o.format)
      << " shuffle=" << o.shuffle
      << " seed=" << (o.shuffle_seed ? std::to_string(*o.shuffle_seed) : "<none>")
      << " time=" << (o.time_options ? "present" : "<none>") << " shard=";
  // A shard prints as index/total@status file, so {2, 3, std::nullopt} appears as 2/3@<no status
  // file>.
  if (o.shard) {
    *os << o.shard->index << "/" << o.shard->total << "@"
        << o.shard->status_file.value_or("<no status file>");
  } else {
    *os << "<none>";
  }
  *os << " shard_timings=" << (o.shard_timings ? o.shard_timings->file : "<none>");
  *os << " junit_file=" << o.junit_file.value_or("<none>") << "}";
}

namespace {

using Env = std::map<std::string, std::string>;
using Args = std::vector<std::string>;
using std::chrono::milliseconds;

// Builds the parser's variable lookup from a map. The map is captured by copy, so the returned
// function stays usable after the caller's map, often a temporary, is gone.
EnvLookup lookup_in(const Env& env) {
  return [env](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    // An absent variable gives no value, while one set to "" gives an empty string. The rows rely
    // on the difference: an empty kTotalShardsVar is refused with a message, but an absent one
    // simply means no shard.
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

// The environment half of the gate for experimental options. It is not enough alone: with it set,
// --format junit is still refused unless -Z unstable-options is also on the command line.
const Env kGateOpen = {{kUnstableVar, "1"}};

// Adds the gate variable to a row's own variables. Inserting does not overwrite, so a gate value
// already present in env would be kept.
Env with_gate(Env env) {
  env.insert(kGateOpen.begin(), kGateOpen.end());
  return env;
}

// Runs one command line against a map of variables. When out_text is given, it receives everything
// the parser wrote.
CommandLineResult parse(Args args, const Env& env = {}, std::string* out_text = nullptr) {
  // The parser takes the first element as the program name. Without this insertion, a row's first
  // argument would be taken for the name and not be scanned.
  args.insert(args.begin(), "golden_tarv");
  std::ostringstream out;
  CommandLineResult result = parse_command_line(args, lookup_in(env), out);
  // The text is assigned, not appended, so a string reused across several calls holds only the
  // latest call's output.
  if (out_text != nullptr) *out_text = out.str();
  return result;
}

// A command line that must be accepted, with its difference from the default settings. A row lists
// only the fields that should change.
struct SettingsCase {
  Args args;
  Env env;
  std::function<void(RunOptions&)> expected_changes;  // applied to the defaults
};

// Builds the full settings a row expects. Starting from a default RunOptions means that a field
// the row does not mention must still have its default value.
RunOptions expected(const SettingsCase& c) {
  RunOptions o;
  // Calling an empty std::function throws, so rows that expect plain defaults pass a lambda with
  // an empty body instead of leaving this out.
  c.expected_changes(o);
  return o;
}

TEST(CommandLine, AcceptedCommandLinesGiveTheirSettings) {
  // Spellings with the same meaning sit side by side, such as --test-threads=4, --test-threads 4
  // and --test-threads +4, so that a change to one form of scanning shows up against the others.
  const std::vector<SettingsCase> cases = {
      {{}, {}, [](RunOptions&) {}},
      {{"deliver", "--exact"}, {}, [](RunOptions& o) { o.filters = {"deliver"}, o.exact = true; }},
      {{"--exact", "deliver"}, {}, [](RunOptions& o) { o.filters = {"deliver"}, o.exact = true; }},
      {{"--", "--exact"}, {}, [](RunOptions& o) { o.filters = {"--exact"}; }},
      {{"a", "--", "-q", "--", "b"},
       {},
       [](RunOptions& o) {
         // Only the first -- ends the options. After it -q is a filter, and so is the second --,
         // which gives four filters in the order they were written.
         o.filters = {"a", "-q", "--", "b"};
       }},
      {{"-"}, {}, [](RunOptions& o) { o.filters = {"-"}; }},
      {{"--test-threads=4"}, {}, [](RunOptions& o) { o.test_threads = 4; }},
      {{"--test-threads", "4"}, {}, [](RunOptions& o) { o.test_threads = 4; }},
      {{"--test-threads", "+4"}, {}, [](RunOptions& o) { o.test_threads = 4; }},
      {{"--test-threads=007"}, {}, [](RunOptions& o) { o.test_threads = 7; }},
      {{"--skip", "a", "x", "--skip=b"},
       {},
       [](RunOptions& o) {
         // Each --skip takes exactly one value, so x stays a filter. Repeating --skip adds to the
         // list in order, unlike options such as --color, where a second use is an error.
         o.skip = {"a", "b"}, o.filters = {"x"};
       }},
      {{"-q"}, {}, [](RunOptions& o) { o.format = ReportFormat::Terse; }},
      {{"--quiet"}, {}, [](RunOptions& o) { o.format = ReportFormat::Terse; }},
      {{"-q", "--format", "pretty"}, {}, [](RunOptions& o) { o.format = ReportFormat::Pretty; }},
      {{"--format=terse"}, {}, [](RunOptions& o) { o.format = ReportFormat::Terse; }},
      {{"-Z", "unstable-options", "--format", "json"},
       kGateOpen,
       [](RunOptions& o) { o.format = ReportFormat::Json; }},
      {{"-Zunstable-options", "--format=junit"},
       kGateOpen,
       [](RunOptions& o) { o.format = ReportFormat::Junit; }},
      // A value-taking short option swallows the rest of its cluster.
      {{"-qZunstable-options", "--format", "json"},
       kGateOpen,
       [](RunOptions& o) { o.format = ReportFormat::Json; }},
      {{"--bench"}, {}, [](RunOptions& o) { o.run_benchmarks = true, o.run_tests = false; }},
      {{"--bench", "--test"}, {}, [](RunOptions& o) { o.run_benchmarks = true; }},
      {{"--test"}, {}, [](RunOptions&) {}},
      {{"--list", "--show-output"}, {}, [](RunOptions& o) { o.list = true, o.show_output = true; }},
      {{"--include-ignored"}, {}, [](RunOptions& o) { o.ignored_mode = IgnoredMode::Include; }},
      {{"--ignored"}, {}, [](RunOptions& o) { o.ignored_mode = IgnoredMode::Only; }},
      {{"--color", "always"}, {}, [](RunOptions& o) { o.color = ColorMode::Always; }},
      {{"--color=never"}, {}, [](RunOptions& o) { o.color = ColorMode::Never; }},
      {{"--color=auto"}, {}, [](RunOptions&) {}},
      {{"--no-capture"}, {}, [](RunOptions& o) { o.no_capture = true; }},
      {{"--nocapture"}, {}, [](RunOptions& o) { o.no_capture = true; }},
      {{}, {{kNoCaptureVar, "0"}}, [](RunOptions&) {}},
      {{}, {{kNoCaptureVar, "00"}}, [](RunOptions& o) { o.no_capture = true; }},
      {{}, {{kNoCaptureVar, "false"}}, [](RunOptions& o) { o.no_capture = true; }},
      {{"--logfile", "out.txt"}, {}, [](RunOptions& o) { o.logfile = "out.txt"; }},
      {{"-Z", "unstable-options", "--fail-fast", "--force-run-in-process", "--exclude-should-panic",
        "--shuffle", "--shuffle-seed", "5"},
       kGateOpen,
       [](RunOptions& o) {
         // All three flags need the gate; without it each is refused with its own message in the
         // table of rejected lines.
         o.fail_fast = o.force_run_in_process = o.exclude_expected_failures = true;
         // The seed and the shuffle flag are independent settings: the next row gives a seed alone
         // and leaves shuffle off. Its value, 18446744073709551615, is the largest that fits in 64
         // unsigned bits.
         o.shuffle = true, o.shuffle_seed = 5;
       }},
      {{"-Zunstable-options", "--shuffle-seed=18446744073709551615"},
       kGateOpen,
       [](RunOptions& o) { o.shuffle_seed = 18446744073709551615ULL; }},
      // Environment settings of experimental options count only behind the gate.
      {{"-Zunstable-options"},
       with_gate({{kShuffleVar, "1"}}),
       [](RunOptions& o) { o.shuffle = true; }},
      {{"-Zunstable-options"}, with_gate({{kShuffleVar, "0"}}), [](RunOptions&) {}},
      {{}, {{kShuffleVar, "1"}, {kShuffleSeedVar, "9"}}, [](RunOptions&) {}},
      {{"-Zunstable-options"},
       with_gate({{kShuffleSeedVar, "9"}}),
       [](RunOptions& o) { o.shuffle_seed = 9; }},
      {{"-Zunstable-options", "--shuffle-seed", "3"},
       with_gate({{kShuffleSeedVar, "not read"}}),
       [](RunOptions& o) { o.shuffle_seed = 3; }},
      {{"-Zunstable-options", "--report-time"},
       kGateOpen,
       [](RunOptions& o) { o.time_options = TimeOptions{}; }},
      {{"-Zunstable-options", "--ensure-time"},
       with_gate({{kTimeUnitVar, "500,2000"}, {kTimeDoctestVar, "+1,1"}}),
       [](RunOptions& o) {
         // The integration thresholds are not set in this row's environment, so they must keep the
         // defaults of TimeOptions.
         TimeOptions t;
         // This flag is what separates --ensure-time from --report-time, whose row above expects
         // an unchanged TimeOptions.
         t.error_on_excess = true;
         // The text "500,2000" is the warn time followed by the critical time, both in
         // milliseconds.
         t.unit = {milliseconds(500), milliseconds(2000)};
         // A leading plus sign is accepted, so "+1,1" gives 1 ms for both. Equal times are
         // allowed; only a warn time above the critical time is refused.
         t.doctest = {milliseconds(1), milliseconds(1)};
         o.time_options = t;
       }},
      // Without the time options the threshold variables are never looked at.
      {{}, {{kTimeUnitVar, "broken"}}, [](RunOptions&) {}},
      // The build system's test filter stands in for filters the command line does not give.
      {{}, {{kTestFilterVar, "deliver"}}, [](RunOptions& o) { o.filters = {"deliver"}; }},
      {{"--exact"},
       {{kTestFilterVar, "a b"}},
       [](RunOptions& o) { o.filters = {"a b"}, o.exact = true; }},
      {{"setup"}, {{kTestFilterVar, "deliver"}}, [](RunOptions& o) { o.filters = {"setup"}; }},
      {{"--exact"}, {{kTestFilterVar, ""}}, [](RunOptions& o) { o.exact = true; }},
      {{"--list"},
       {{kTestFilterVar, "deliver"}},
       [](RunOptions& o) { o.list = true, o.filters = {"deliver"}; }},
      // Shards and the JUnit file of a run.
      {{},
       {{kTotalShardsVar, "3"}, {kShardIndexVar, "2"}},
       [](RunOptions& o) {
         // Indexes start at 0, so index 2 of 3 is the last shard; index 3 with the same total is
         // refused in the error table.
         o.shard = {2, 3, std::nullopt};
       }},
      {{},
       {{kTotalShardsVar, "+1"}, {kShardIndexVar, "00"}, {kShardStatusFileVar, "/out/shard"}},
       [](RunOptions& o) {
         // The values are read as numbers, not compared as text: "+1" becomes 1 and "00" becomes
         // 0. A total of 1 still produces a shard, and so the status file is kept.
         o.shard = {0, 1, "/out/shard"};
       }},
      {{}, {{kShardStatusFileVar, "/out/shard"}}, [](RunOptions&) {}},
      {{},
       {{kXmlOutputFileVar, "/out/test.xml"}},
       [](RunOptions& o) { o.junit_file = "/out/test.xml"; }},
      // A listing is never sharded and writes no document, so the variables are not read.
      {{"--list"},
       {{kTotalShardsVar, "x"},
        {kShardIndexVar, "9"},
        {kXmlOutputFileVar, "/out/test.xml"},
        {kTimingsVar, ""}},
       [](RunOptions& o) { o.list = true; }},
  };
  for (const SettingsCase& c : cases) {
    const CommandLineResult result = parse(c.args, c.env);
    // Names the row's arguments in any failure below, since all rows share the same check lines.
    // The environment is not part of the trace, so rows that differ only there look alike.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // A refused row ends the whole test here, because its options would not be worth comparing.
    // The parser's own message is printed to explain the refusal.
    ASSERT_EQ(result.kind, CommandLineResult::Kind::Settings) << result.error.message;
    // Compares the whole struct, so a setting that changes by accident fails the row just like one
    // that is missing.
    EXPECT_EQ(result.options, expected(c));
  }
}

// A command line that must be refused, with the complete message expected. Messages are compared
// by equality, so any change of wording has to be made here too.
struct ErrorCase {
  Args args;
  Env env;
  std::string message;
};

TEST(CommandLine, RejectedCommandLinesGiveTheFirstFailingStepsMessage) {
  // The shared ending of the gate messages for flags, options and formats. The message about `Z`
  // itself is worded differently and is written out in its rows.
  const std::string nightly = " is only accepted on the nightly compiler with -Z unstable-options";
  // The groups follow the order in which the parser checks: scanning, duplicates, the gate,
  // values, the shard, then the timings file. Rows with two mistakes pin that order. For example,
  // --color x --test-threads 0 must complain about the threads although the color comes first on
  // the line.
  const std::vector<ErrorCase> cases = {
      // Scanning.
      {{"--list=yes"}, {}, "Option 'list' does not take an argument"},
      {{"--list="}, {}, "Option 'list' does not take an argument"},
      {{"--lis"}, {}, "Unrecognized option: 'lis'"},
      {{"-x"}, {}, "Unrecognized option: 'x'"},
      {{"-qx"}, {}, "Unrecognized option: 'x'"},
      {{"-\xc3\xa9"}, {}, "Unrecognized option: '\xc3\xa9'"},
      // Bytes that are not UTF-8 are named as the reports name them, one U+FFFD per maximal
      // ill-formed part, never echoed raw.
      {{"--li\xffst"}, {}, "Unrecognized option: 'li\xef\xbf\xbdst'"},
      {{"-\xff"}, {}, "Unrecognized option: '\xef\xbf\xbd'"},
      {{"-\xe2\x82"}, {}, "Unrecognized option: '\xef\xbf\xbd'"},
      {{"--\xc3"}, {}, "Unrecognized option: '\xef\xbf\xbd'"},
      {{"--Z"}, {}, "Unrecognized option: 'Z'"},
      {{"---list"}, {}, "Unrecognized option: '-list'"},
      {{"--test-threads"}, {}, "Argument to option 'test-threads' missing"},
      {{"-Z"}, {}, "Argument to option 'Z' missing"},
      {{"-q", "-q"}, {}, "Option 'quiet' given more than once"},
      {{"-q", "--quiet"}, {}, "Option 'quiet' given more than once"},
      {{"-qq"}, {}, "Option 'quiet' given more than once"},
      {{"--nocapture", "--nocapture"}, {}, "Option 'nocapture' given more than once"},
      {{"--color", "never", "--color=always"}, {}, "Option 'color' given more than once"},
      {{"-Z", "unstable-options", "-Zunstable-options"}, {}, "Option 'Z' given more than once"},
      {{"-Z", "unstable-options", "-Zunstable-options"},
       kGateOpen,
       "Option 'Z' given more than once"},
      // Duplicates are looked for in table order once every argument has been read.
      {{"-q", "-q", "--list", "--list"}, {}, "Option 'list' given more than once"},
      {{"-q", "-q", "-x"}, {}, "Unrecognized option: 'x'"},
      {{"-h", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
      // The gate.
      {{"-Z", "unstable-options"}, {}, "the option `Z` is only accepted on the nightly compiler"},
      {{"-Z", "foo"}, kGateOpen, "Unrecognized option to `Z`"},
      {{"--force-run-in-process"}, {}, "The \"force-run-in-process\" flag" + nightly},
      {{"--exclude-should-panic"}, {}, "The \"exclude-should-panic\" flag" + nightly},
      {{"--fail-fast"}, {}, "The \"fail-fast\" flag" + nightly},
      {{"--report-time"}, {}, "The \"report-time\" flag" + nightly},
      {{"--ensure-time"}, {}, "The \"ensure-time\" flag" + nightly},
      {{"--shuffle"}, {}, "The \"shuffle\" flag" + nightly},
      {{"--shuffle-seed", "1"}, {}, "The \"shuffle-seed\" option" + nightly},
      {{"--shuffle", "--report-time", "--fail-fast"}, {}, "The \"fail-fast\" flag" + nightly},
      {{"--format", "json"}, {}, "The \"json\" format" + nightly},
      {{"--format", "junit"}, kGateOpen, "The \"junit\" format" + nightly},
      // Values.
      {{"--test-threads", "0"}, {}, "argument for --test-threads must not be 0"},
      {{"--test-threads=00"}, {}, "argument for --test-threads must not be 0"},
      {{"--test-threads", "-1"},
       {},
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads", "--list"},
       {},
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads="},
       {},
       "argument for --test-threads must be a number > 0 (error: cannot parse integer from "
       "empty string)"},
      {{"--test-threads", "18446744073709551616"},
       {},
       "argument for --test-threads must be a number > 0 (error: number too large to fit in "
       "target type)"},
      {{"-Zunstable-options", "--shuffle-seed", "x1"},
       kGateOpen,
       "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
      {{"--color", "Always"},
       {},
       "argument for --color must be auto, always, or never (was Always)"},
      {{"--format", "xml"},
       {},
       "argument for --format must be pretty, terse, json or junit (was xml)"},
      {{"--ignored", "--include-ignored"},
       {},
       "the options --include-ignored and --ignored are mutually exclusive"},
      // When several settings are wrong, the earliest step speaks.
      {{"--color", "x", "--test-threads", "0"}, {}, "argument for --test-threads must not be 0"},
      {{"--format", "x", "--shuffle"}, {}, "The \"shuffle\" flag" + nightly},
      {{"--ignored", "--include-ignored", "--test-threads", "0"},
       {},
       "the options --include-ignored and --ignored are mutually exclusive"},
      {{"-Z", "unstable-options", "--fail-fast"},
       {},
       "the option `Z` is only accepted on the nightly compiler"},
      // Shards, refused before anything is written (the log file's warning included).
      {{},
       {{kTotalShardsVar, "abc"}, {kShardIndexVar, "0"}},
       "TEST_TOTAL_SHARDS is `abc`, should be a positive integer."},
      {{},
       {{kTotalShardsVar, "0"}, {kShardIndexVar, "0"}},
       "TEST_TOTAL_SHARDS is `0`, should be a positive integer."},
      {{},
       {{kTotalShardsVar, ""}, {kShardIndexVar, "x"}},
       "TEST_TOTAL_SHARDS is ``, should be a positive integer."},
      {{"--logfile", "out.txt"},
       {{kTotalShardsVar, "3"}, {kShardIndexVar, "3"}},
       "TEST_SHARD_INDEX is `3`, should be a number below TEST_TOTAL_SHARDS (3)."},
      {{},
       {{kTotalShardsVar, "3"}, {kShardIndexVar, "-1"}},
       "TEST_SHARD_INDEX is `-1`, should be a number below TEST_TOTAL_SHARDS (3)."},
      {{},
       {{kTotalShardsVar, "3"}, {kShardIndexVar, " 1"}},
       "TEST_SHARD_INDEX is ` 1`, should be a number below TEST_TOTAL_SHARDS (3)."},
      {{},
       {{kShardIndexVar, "0"}},
       "TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not; set both to run one shard."},
      {{},
       {{kTotalShardsVar, "2"}, {kShardStatusFileVar, "/out/shard"}},
       "TEST_TOTAL_SHARDS is set but TEST_SHARD_INDEX is not; set both to run one shard."},
      // The timings file, sharded or not; after the shard.
      {{}, {{kTimingsVar, ""}}, "TARV_TEST_TIMINGS is empty, should name a timings file."},
      {{},
       {{kTotalShardsVar, "2"}, {kShardIndexVar, "0"}, {kTimingsVar, "/nonexistent/t.jsonl"}},
       "TARV_TEST_TIMINGS: cannot read /nonexistent/t.jsonl: not found (os error 2): No such file "
       "or directory"},
      {{},
       {{kTotalShardsVar, "2"}, {kTimingsVar, ""}},
       "TEST_TOTAL_SHARDS is set but TEST_SHARD_INDEX is not; set both to run one shard."},
      // The shard comes last: a bad command line speaks first.
      {{"--format", "xml"},
       {{kTotalShardsVar, "0"}},
       "argument for --format must be pretty, terse, json or junit (was xml)"},
  };
  for (const ErrorCase& c : cases) {
    std::string out;
    const CommandLineResult result = parse(c.args, c.env, &out);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // These checks do not stop the loop, so one run reports every row that has gone wrong.
    EXPECT_EQ(result.kind, CommandLineResult::Kind::Error);
    EXPECT_EQ(result.error.message, c.message);
    // Bad shard and timings variables are reported as plain error lines too, although they come
    // from the environment. Malformed seed and threshold variables are the ones shown as failure
    // reports, and they have their own table.
    EXPECT_EQ(result.error.shown, SettingError::Shown::ErrorLine);
    // A refusal must leave the stream untouched. The row combining --logfile with shard index 3 of
    // 3 would fail here if the deprecation warning were written before the shard is checked.
    EXPECT_EQ(out, "");
  }
}

// A malformed environment setting that must be refused as a failure report. It has the same fields
// as ErrorCase, but its rows are also checked for the source file that the error names.
struct StopCase {
  Args args;
  Env env;
  std::string message;
};

TEST(CommandLine, MalformedEnvironmentSettingsAreRefusedAsFailureReports) {
  // Threshold text is split at the first comma only and the left part is parsed first. So "1,2,3"
  // becomes 1 and "2,3", and the message quotes 2,3, while "x,y" is refused at x. Text without a
  // comma, such as "500", fails earlier with the message about two numbers.
  const std::vector<StopCase> cases = {
      {{"-Zunstable-options"},
       with_gate({{kShuffleSeedVar, "abc"}}),
       "TARV_TEST_SHUFFLE_SEED is `abc`, should be a number."},
      {{"-Zunstable-options", "--report-time"},
       with_gate({{kTimeUnitVar, "500"}}),
       "Duration variable TARV_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but "
       "got 500"},
      {{"-Zunstable-options", "--report-time"},
       with_gate({{kTimeIntegrationVar, "1,2,3"}}),
       "Duration value in variable TARV_TEST_TIME_INTEGRATION is expected to be a number, but "
       "got 2,3"},
      {{"-Zunstable-options", "--report-time"},
       with_gate({{kTimeDoctestVar, "x,y"}}),
       "Duration value in variable TARV_TEST_TIME_DOCTEST is expected to be a number, but got x"},
      {{"-Zunstable-options", "--ensure-time"},
       with_gate({{kTimeUnitVar, "2000,500"}}),
       "Test execution warn time should be less or equal to the critical time"},
      // Milliseconds beyond what a duration can hold are not a usable threshold.
      {{"-Zunstable-options", "--ensure-time"},
       with_gate({{kTimeUnitVar, "1,18446744073709551615"}}),
       "Duration value in variable TARV_TEST_TIME_UNIT is expected to be a number, but got "
       "18446744073709551615"},
      // The thresholds are read in the order unit, integration, doctest, before the seed, and
      // all of them before the later command-line checks.
      {{"-Zunstable-options", "--report-time"},
       with_gate({{kTimeDoctestVar, "1"}, {kTimeIntegrationVar, "2"}, {kShuffleSeedVar, "x"}}),
       "Duration variable TARV_TEST_TIME_INTEGRATION expected to have 2 numbers separated by "
       "comma, but got 2"},
      {{"-Zunstable-options", "--ignored", "--include-ignored"},
       with_gate({{kShuffleSeedVar, "-1"}}),
       "TARV_TEST_SHUFFLE_SEED is `-1`, should be a number."},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::string out;
    const CommandLineResult result = parse(c.args, c.env, &out);
    EXPECT_EQ(result.kind, CommandLineResult::Kind::Error);
    // The kind is Error as in the previous table, so this field alone tells a caller to present
    // the problem as a failure report.
    EXPECT_EQ(result.error.shown, SettingError::Shown::FailureReport);
    EXPECT_EQ(result.error.message, c.message);
    // Placed in the deriver's own source, as a stop there would have been.
    EXPECT_TRUE(std::string_view(result.error.where.file).ends_with("option_derivation.cpp"))
        << result.error.where.file;
    EXPECT_EQ(out, "");
  }
}

// The variables a command line reads, in the order it reads them.
std::vector<std::string> variables_read(Args args) {
  std::vector<std::string> looked_up;
  // Every lookup is answered with no value, so variables that are read only after another one was
  // found do not show up in the list. The lambda holds a reference to looked_up and must be used
  // only within this call.
  const EnvLookup recording = [&](const std::string& name) -> std::optional<std::string> {
    // Names are stored without removing repeats, so a variable read twice appears twice and fails
    // the comparison with the expected list.
    looked_up.push_back(name);
    return std::nullopt;
  };
  std::ostringstream out;
  args.insert(args.begin(), "golden_tarv");
  // A refused command line would stop reading early and give a misleadingly short list. The check
  // is a non-fatal one because gtest's fatal assertions cannot be used in a function that returns
  // a value.
  EXPECT_EQ(parse_command_line(args, recording, out).kind, CommandLineResult::Kind::Settings);
  return looked_up;
}

TEST(CommandLine, ExperimentalAndGateVariablesAreReadOnlyWhenTheirOptionsAskForThem) {
  // A listing reads neither the shard, timings nor XML variables. The gate variable is absent as
  // well, because no -Z was given, and so are the seed and threshold variables.
  EXPECT_EQ(variables_read({"--list", "--test-threads", "2"}),
            (std::vector<std::string>{kTestFilterVar, kNoCaptureVar}));
}

TEST(CommandLine, BuildSystemVariablesAreReadOnceAndOnlyWhereTheyApply) {
  // The shard status file is missing from this list because the lookup reports no shard, and its
  // path is needed only when there is one.
  EXPECT_EQ(variables_read({}),
            (std::vector<std::string>{kTestFilterVar, kNoCaptureVar, kTotalShardsVar,
                                      kShardIndexVar, kTimingsVar, kXmlOutputFileVar}));
  // A filter on the command line leaves the build system's unread.
  EXPECT_EQ(
      variables_read({"deliver", "--no-capture"}),
      (std::vector<std::string>{kTotalShardsVar, kShardIndexVar, kTimingsVar, kXmlOutputFileVar}));
}

TEST(CommandLine, TimingsFileIsKeptForAShardAndOnlyCheckedWithoutOne) {
  // The directory is declared first so that it outlives both parses, which read the file inside
  // it.
  const test_support::ScratchDir dir;
  const std::string path = (dir.path() / "timings.jsonl").string();
  // A timings file holds one JSON object per line, with a case name and its time in milliseconds.
  test_support::write_file(path, "{\"name\":\"golden_setup\",\"ms\":250}\n");
  const CommandLineResult sharded =
      parse({}, {{kTotalShardsVar, "2"}, {kShardIndexVar, "1"}, {kTimingsVar, path}});
  ASSERT_EQ(sharded.kind, CommandLineResult::Kind::Settings) << sharded.error.message;
  // Both optionals are checked fatally because the next line dereferences shard_timings, which
  // would be undefined behaviour if it were empty.
  ASSERT_TRUE(sharded.options.shard && sharded.options.shard_timings);
  // The path is kept together with the parsed entries, so the settings still know which file the
  // times came from.
  EXPECT_EQ(*sharded.options.shard_timings, (CaseTimings{path, {{"golden_setup", 250}}}));
  const CommandLineResult unsharded = parse({}, {{kTimingsVar, path}});
  ASSERT_EQ(unsharded.kind, CommandLineResult::Kind::Settings) << unsharded.error.message;
  // Without a shard, a readable file leaves no trace in the settings. It is still looked at: the
  // error table refuses an empty file name even when no shard is set.
  EXPECT_EQ(unsharded.options, RunOptions{});
}

TEST(CommandLine, LogfileWarningIsWrittenWithoutLineEnd) {
  std::string out;
  const CommandLineResult result = parse({"--logfile", "out.txt"}, {}, &out);
  ASSERT_EQ(result.kind, CommandLineResult::Kind::Settings);
  // Equality, not a prefix check, is what proves that no newline follows. The option still works
  // despite the warning, as the accepted table shows.
  EXPECT_EQ(out, "warning: `--logfile` is deprecated");
}

TEST(CommandLine, HelpIsShownOnlyAfterTheWholeCommandLineScans) {
  std::string out;
  // A thread count of 0 is normally an error, but help is shown before option values are checked.
  // Scanning errors still win over help, as the row with -h and --bogus shows.
  EXPECT_EQ(parse({"-h", "--test-threads", "0"}, {}, &out).kind,
            CommandLineResult::Kind::HelpShown);
  EXPECT_TRUE(out.starts_with("Usage: golden_tarv [OPTIONS] [FILTERS...]\n\nOptions:\n")) << out;

  out.clear();
  EXPECT_EQ(parse({"--logfile", "x", "--help"}, {}, &out).kind, CommandLineResult::Kind::HelpShown);
  // The deprecation warning for --logfile is written while settings are derived, so it would
  // appear ahead of the usage text if help came later.
  EXPECT_TRUE(out.starts_with("Usage: ")) << "help comes before any settings are derived";

  out.clear();
  // Duplicates are detected before help is acted on, so asking for help twice is an error and
  // prints no usage text.
  EXPECT_EQ(parse({"-h", "-h"}, {}, &out).error.message, "Option 'help' given more than once");
  EXPECT_EQ(out, "");
}

TEST(CommandLine, UsageLineShowsTheProgramNameExactlyAsGiven) {
  // Calls the parser directly, since parse would put its own program name in front of the one
  // under test.
  std::ostringstream out;
  // A name with directories and an extension shows that neither is stripped for the usage line.
  const Args with_path = {"C:\\x\\suite.exe", "--help"};
  parse_command_line(with_path, lookup_in({}), out);
  EXPECT_TRUE(out.str().starts_with("Usage: C:\\x\\suite.exe [OPTIONS] [FILTERS...]\n"));
}

TEST(CommandLine, EmptyArgumentListGivesTheDefaults) {
  std::ostringstream empty_out;
  // The list lacks even a program name, which parse would have added. The parser must cope with
  // having no first element and treat this as a run without arguments.
  const CommandLineResult result = parse_command_line({}, lookup_in({}), empty_out);
  EXPECT_EQ(result.kind, CommandLineResult::Kind::Settings);
  EXPECT_EQ(result.options, RunOptions{});
  EXPECT_EQ(empty_out.str(), "");
}

}  // namespace
}  // namespace runner
