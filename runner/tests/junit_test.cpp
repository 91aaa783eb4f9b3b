/*
 * Pins the JUnit document down byte by byte and has xmllint judge the result. The report tests
 * feed scripted runs to a formatter that writes into the fixture's record, compare that record
 * with literal text, and check it against a schema or read values back by XPath, so that escaping
 * is tested by what a parser sees. A document can be checked only after the run's end, because
 * until then the record holds just the XML declaration. Two tests without the fixture cover how
 * class and case names are derived from a case and from the program's path.
 */
#include "runner/reporting/formats/junit.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "runner/reporting/report_formatter.hpp"
#include "testing/report_fakes.hpp"

namespace runner {
namespace {

using namespace test_support;
using std::chrono::milliseconds;

const std::string kSchema = std::string(RUNNER_TEST_DATA_DIR) + "/jenkins-junit.xsd";

// The sink writes into record, a member, which therefore outlives the reports that the tests hold
// as locals.
struct JunitReportTest : testing::Test {
  std::unique_ptr<ReportFormatter> make(bool show_output = false) {
    ReportSettings settings;
    settings.format = ReportFormat::Junit;
    settings.show_output = show_output;
    // Unit cases without a module path take this as their class; the expected documents below
    // contain it.
    settings.junit_top_level_class = "golden_tarv";
    return make_formatter(settings, std::make_unique<StringSink>(record, true));
  }

  /// Checks that the document is well-formed and fits the schema CI servers read it with.
  void expect_valid_document() {
    // The schema path stands in single quotes in a shell command, so it must not contain one.
    // Sending stderr to stdout brings xmllint's complaints into the failure message.
    const CheckerResult checked =
        run_checker("xmllint --noout --schema '" + kSchema + "' 2>&1", record.bytes);
    EXPECT_EQ(checked.status, 0) << checked.output << record.bytes;
  }

  /// The text content that an XML reader finds at `xpath`.
  std::string read_back(const std::string& xpath) {
    // The query is single-quoted for the shell, so an xpath has to use double quotes inside.
    // XPath's string() takes the first matching node when there are several.
    const CheckerResult read = run_checker("xmllint --xpath 'string(" + xpath + ")'", record.bytes);
    EXPECT_EQ(read.status, 0) << record.bytes;
    // xmllint ends the printed string with a line break of its own.
    EXPECT_TRUE(read.output.ends_with('\n'));
    // Just that one line break is cut, so a text that ends in a line break of its own keeps it.
    return read.output.substr(0, read.output.size() - 1);
  }

  SinkRecord record;
};

// An interrupted run reports fewer cases than it selected and may have none that failed: the
// interrupt is a failed element of its own, and the counts are those of the elements.
TEST_F(JunitReportTest, InterruptedRunIsAFailedElementAndCountsWhatItHolds) {
  const auto report = make();
  ScriptedRun run(*report);
  // Four cases are announced but two reported; the document counts what it holds and not this
  // number.
  run.start(4);
  run.run(test_case("golden_setup"), result::Ok{});
  run.run(ignored_case("golden_stop_all", "why"), result::Ignored{});
  run.interrupt(SIGTERM);
  // The verdict is false although no case failed.
  EXPECT_FALSE(run.end(milliseconds(900)));
  // The three tests are the passed case, the ignored case and the interrupt. The ignored case has
  // no element and shows only in the two counts, while the interrupt is also the one failure.
  EXPECT_EQ(
      record.bytes,
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0" failures="1" tests="3" skipped="1" ><testcase classname="integration" name="golden_setup" time="0"/><testcase classname="run" name="interrupted" time="0"><failure message="run interrupted by SIGTERM" type="interrupt"/></testcase><system-out/><system-err/></testsuite></testsuites>)"
      "\n");
  expect_valid_document();
}

TEST_F(JunitReportTest, DefaultRunOfPassingCasesIsOneLine) {
  const auto report = make();
  ScriptedRun run(*report);
  run.start(3);
  EXPECT_EQ(record.bytes, R"(<?xml version="1.0" encoding="UTF-8"?>)");
  // A passing case's output is left out unless show_output is set, so its element below closes at
  // once.
  run.run(test_case("golden_setup"), result::Ok{}, std::nullopt, "ignored without show output");
  run.run(test_case("golden_deliver"), result::Ok{});
  run.run(ignored_case("golden_stop_all", "why"), result::Ignored{});
  // Reporting cases adds nothing to the sink; the formatter holds them until the end.
  EXPECT_EQ(record.bytes, R"(<?xml version="1.0" encoding="UTF-8"?>)");
  EXPECT_TRUE(run.end(milliseconds(900)));
  EXPECT_EQ(
      record.bytes,
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0" failures="0" tests="3" skipped="1" ><testcase classname="integration" name="golden_setup" time="0"/><testcase classname="integration" name="golden_deliver" time="0"/><system-out/><system-err/></testsuite></testsuites>)"
      "\n");
  expect_valid_document();
}

/// A run with every kind of result except ignored, for a report that shows passing output.
void failing_run(ReportFormatter& report) {
  ScriptedRun run(report);
  run.start(5);
  run.run(test_case("golden_list"), result::Ok{}, milliseconds(2), "listed 0 sessions\n");
  // The line breaks have to appear as character references in the message attribute, because an
  // XML parser turns a raw one there into a space.
  run.run(test_case("golden_setup"),
          result::FailedWithMessage{"assertion failed: left == right\n  left: \"a<b\"\n"
                                    " right: \"a&b\""},
          Duration(12'000'000), "payload: <?xml?> and ]]> end\n\nlast\n");
  run.run(test_case("golden_plain"), result::Failed{}, Duration(987'654));
  // Output given with a timed-out case does not reach the document, even when output is shown.
  run.run(test_case("golden_late"), result::TimedOut{}, std::chrono::seconds(3), "dropped");
  CaseDescriptor bench = test_case("bench_x");
  // The kind decides the class: as a unit case without a module path the benchmark gets
  // benchmark::golden_tarv, whereas an integration case would not take the top-level class.
  bench.kind = CaseKind::Unit;
  // The third value, 5000.5, is what appears as the element's time.
  run.run(bench, result::Bench{1000, 10, 5000.5, 0});
  run.end(std::chrono::seconds(4));
}

TEST_F(JunitReportTest, FailuresCarryMessageAndCapturedOutput) {
  const auto report = make(/*show_output=*/true);
  failing_run(*report);
  // Line breaks in captured output stand between CDATA sections as &#xA;, so output ending in one
  // leaves an empty section last. A section is also split inside "]]>", after the brackets, and
  // inside "<?", after the angle bracket. The three failures are the case with a message, the
  // plain one and the timeout; the benchmark counts as a test that passed.
  EXPECT_EQ(
      record.bytes,
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0" failures="3" tests="5" skipped="0" >)"
      R"(<testcase classname="integration" name="golden_list" time="0.002"><system-out><![CDATA[listed 0 sessions]]>&#xA;<![CDATA[]]></system-out></testcase>)"
      R"(<testcase classname="integration" name="golden_setup" time="0.012"><failure message="assertion failed: left == right&#xA;  left: &quot;a&lt;b&quot;&#xA; right: &quot;a&amp;b&quot;" type="assert"/><system-out><![CDATA[payload: <]]><![CDATA[?xml?> and ]]]]><![CDATA[> end]]>&#xA;&#xA;<![CDATA[last]]>&#xA;<![CDATA[]]></system-out></testcase>)"
      R"(<testcase classname="integration" name="golden_plain" time="0.000987654"><failure type="assert"/></testcase>)"
      R"(<testcase classname="integration" name="golden_late" time="3"><failure type="timeout"/></testcase>)"
      R"(<testcase classname="benchmark::golden_tarv" name="bench_x" time="5000.5" />)"
      R"(<system-out/><system-err/></testsuite></testsuites>)"
      "\n");
  expect_valid_document();
  // To a parser the split sections join again into the captured text, final line break included.
  EXPECT_EQ(read_back("//testcase[@name=\"golden_setup\"]/system-out"),
            "payload: <?xml?> and ]]> end\n\nlast\n");
  EXPECT_EQ(read_back("//testcase[@name=\"golden_setup\"]/failure/@message"),
            "assertion failed: left == right\n  left: \"a<b\"\n right: \"a&b\"");
}

TEST_F(JunitReportTest, AnyCapturedBytesReadBackAsTheirXmlSafeText) {
  const auto report = make();
  ScriptedRun run(*report);
  run.start(1);
  // Output is not shown for passing cases here, but a failed case carries its own regardless. XML
  // 1.0 cannot hold the bytes 1B and 01, and FF is not valid UTF-8; tab, carriage return and line
  // feed are allowed.
  run.run(test_case("golden_noisy"), result::FailedWithMessage{"tab\there\r\nesc \x1b end"},
          std::nullopt,
          "\x1b[31mred\x1b[0m\r\nprogress\rdone\n"
          "literal <![CDATA[\nafter ]]]]> <?pi?>\x01\xFF\n");
  run.end(Duration::zero());
  expect_valid_document();
  // Each byte that XML cannot hold comes back as one U+FFFD, which is EF BF BD in UTF-8. Carriage
  // returns survive only if written as character references, since a parser turns raw ones into
  // line feeds.
  EXPECT_EQ(read_back("//system-out"),
            "\xEF\xBF\xBD[31mred\xEF\xBF\xBD[0m\r\nprogress\rdone\n"
            "literal <![CDATA[\nafter ]]]]> <?pi?>\xEF\xBF\xBD\xEF\xBF\xBD\n");
  EXPECT_EQ(read_back("//failure/@message"), "tab\there\r\nesc \xEF\xBF\xBD end");
}

TEST_F(JunitReportTest, WritingTheDocumentEmptiesTheStore) {
  const auto report = make();
  ScriptedRun first(*report);
  first.start(1);
  first.run(test_case("golden_a"), result::Ok{});
  first.end(Duration::zero());
  // Clears the first document but keeps the object the sink writes to, so a golden_a found later
  // could come only from the formatter's own store.
  record = {};
  ScriptedRun second(*report);
  second.start(0);
  second.end(Duration::zero());
  EXPECT_EQ(record.bytes.find("golden_a"), std::string::npos) << record.bytes;
}

TEST(JunitNames, ClassAndCaseNameFollowTheKind) {
  struct Row {
    CaseKind kind;
    std::string name;
    std::string class_name;
    std::string case_name;
  };
  // A unit name is cut at its last "::", so parse::tests::rejects_empty gives parse::tests and
  // rejects_empty. A doctest name is cut at the dash with spaces around it, and both halves are
  // trimmed. Integration and unknown names stay whole, even with "::" in them.
  const Row rows[] = {
      {CaseKind::Integration, "golden_setup", "integration", "golden_setup"},
      {CaseKind::Integration, "a::b", "integration", "a::b"},
      {CaseKind::Unit, "parse::tests::rejects_empty", "parse::tests", "rejects_empty"},
      {CaseKind::Unit, "top_level", "golden_tarv", "top_level"},
      {CaseKind::Doctest, "src/lib.rs - Home::new (line 12)", "src/lib.rs", "Home::new (line 12)"},
      {CaseKind::Doctest, "  padded  -  parts  ", "padded", "parts"},
      {CaseKind::Doctest, "no separator", "doctest", "no separator"},
      {CaseKind::Unknown, "a::b", "unknown", "a::b"},
  };
  for (const Row& row : rows) {
    CaseDescriptor descriptor;
    descriptor.kind = row.kind;
    descriptor.name = row.name;
    const JunitNames names = junit_names(descriptor, "golden_tarv");
    EXPECT_EQ(names.class_name, row.class_name) << row.name;
    EXPECT_EQ(names.case_name, row.case_name) << row.name;
  }
}

// The top-level class is the program's, whichever program that is; only top-level unit cases
// and the benchmarks among them take it.
TEST_F(JunitReportTest, TopLevelUnitCasesTakeTheClassOfTheSettings) {
  // Built by hand because make() fixes the top-level class to another name.
  ReportSettings settings;
  settings.format = ReportFormat::Junit;
  settings.junit_top_level_class = "my_cases";
  const auto report = make_formatter(settings, std::make_unique<StringSink>(record, true));
  ScriptedRun run(*report);
  run.start(4);
  CaseDescriptor top = test_case("top");
  top.kind = CaseKind::Unit;
  run.run(top, result::Ok{});
  // A module path wins over the setting: this case gets the class parse.
  CaseDescriptor nested = test_case("parse::inner");
  nested.kind = CaseKind::Unit;
  run.run(nested, result::Ok{});
  run.run(test_case("golden_setup"), result::Ok{});
  CaseDescriptor bench = test_case("bench_x");
  bench.kind = CaseKind::Unit;
  run.run(bench, result::Bench{1000, 10, 2.5, 0});
  run.end(Duration::zero());
  EXPECT_EQ(
      record.bytes,
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0" failures="0" tests="4" skipped="0" >)"
      R"(<testcase classname="my_cases" name="top" time="0"/>)"
      R"(<testcase classname="parse" name="inner" time="0"/>)"
      R"(<testcase classname="integration" name="golden_setup" time="0"/>)"
      R"(<testcase classname="benchmark::my_cases" name="bench_x" time="2.5" />)"
      R"(<system-out/><system-err/></testsuite></testsuites>)"
      "\n");
  expect_valid_document();
}

TEST(ProgramJunitClass, IsTheFileNameOfTheProgramsPath) {
  // Only the directory part is cut, so cases.test keeps its ending. A path without a file name,
  // empty or ending in a slash, falls back to main.
  const std::pair<std::string, std::string> rows[] = {
      {"/p/target/debug/golden_tarv", "golden_tarv"},
      {"./my_cases", "my_cases"},
      {"my_cases", "my_cases"},
      {"build/cases.test", "cases.test"},
      {"", "main"},
      {"dir/", "main"},
  };
  for (const auto& [path, class_name] : rows)
    EXPECT_EQ(program_junit_class(path), class_name) << path;
}

}  // namespace
}  // namespace runner
