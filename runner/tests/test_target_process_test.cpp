// The fixture run as a build system runs a test target: sharded, with its JUnit file, its
// premature-exit marker and its test filter, all handed over in the environment.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/child_run.hpp"
#include "testing/files.hpp"
#include "testing/normalise.hpp"
#include "testing/report_fakes.hpp"
#include "testing/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace test_support = runner::test_support;

using Env = std::map<std::string, std::string>;
using test_support::Finished;

const Env kGate = {{"TARV_TEST_UNSTABLE", "1"}};

Finished run_fixture(const std::vector<std::string>& args, const Env& env = {}) {
  test_support::ChildSetup setup;
  setup.args = args;
  setup.env = env;
  return test_support::run_child(RUNNER_FIXTURE_PATH, setup);
}

Env merged(Env env, const Env& more) {
  env.insert(more.begin(), more.end());
  return env;
}

// The names in the result lines of a pretty report ("test <name> ... <result>"), in order.
std::vector<std::string> reported_names(const std::string& out) {
  std::vector<std::string> names;
  std::size_t line = 0;
  while (line < out.size()) {
    std::size_t end = out.find('\n', line);
    if (end == std::string::npos) end = out.size();
    const std::string text = out.substr(line, end - line);
    const std::size_t dots = text.find(" ... ");
    if (text.starts_with("test ") && dots != std::string::npos)
      names.push_back(text.substr(5, dots - 5));
    line = end + 1;
  }
  return names;
}

// The "test result: ..." line, its time masked.
std::string result_line(const std::string& out) {
  const std::size_t start = out.find("test result: ");
  if (start == std::string::npos) return "<none>";
  return test_support::masked_seconds(out.substr(start, out.find('\n', start) - start),
                                      "finished in ");
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TestTarget, ThreeShardsRunDisjointSharesOfEveryCaseInNameOrder) {
  const test_support::ScratchDir dir;
  const Finished whole = run_fixture({"--test-threads", "1"});
  const std::vector<std::string> all = reported_names(whole.out);
  ASSERT_EQ(all.size(), 13U) << whole.out;

  const std::string expected_results[] = {
      "test result: FAILED. 2 passed; 2 failed; 1 ignored; 0 measured; 8 filtered out; "
      "finished in #.##s",
      "test result: FAILED. 1 passed; 2 failed; 1 ignored; 0 measured; 9 filtered out; "
      "finished in #.##s",
      "test result: FAILED. 2 passed; 2 failed; 0 ignored; 0 measured; 9 filtered out; "
      "finished in #.##s",
  };
  std::vector<std::string> together;
  for (std::size_t index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    const fs::path status = dir.path() / ("status-" + std::to_string(index));
    const Env shard = {{"TEST_TOTAL_SHARDS", "3"},
                       {"TEST_SHARD_INDEX", std::to_string(index)},
                       {"TEST_SHARD_STATUS_FILE", status.string()}};
    const Finished run = run_fixture({"--test-threads", "1"}, shard);
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(result_line(run.out), expected_results[index]);
    EXPECT_TRUE(fs::exists(status));
    std::vector<std::string> share;
    for (std::size_t number = index; number < all.size(); number += 3) share.push_back(all[number]);
    EXPECT_EQ(reported_names(run.out), share);
    together.insert(together.end(), share.begin(), share.end());

    // A shuffled shard runs the same cases in an order of its own.
    const Finished shuffled = run_fixture(
        {"--test-threads", "1", "-Zunstable-options", "--shuffle-seed", "3"}, merged(shard, kGate));
    EXPECT_EQ(sorted(reported_names(shuffled.out)), sorted(share));
  }
  EXPECT_EQ(sorted(together), sorted(all));
}

TEST(TestTarget, BadShardSettingsEndTheProcessBeforeAnyOutput) {
  const struct {
    Env env;
    std::string err;
  } rows[] = {
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "3"}},
       "error: TEST_SHARD_INDEX is `3`, should be a number below TEST_TOTAL_SHARDS (3).\n"},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "one"}},
       "error: TEST_SHARD_INDEX is `one`, should be a number below TEST_TOTAL_SHARDS (3).\n"},
      {{{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},
       "error: TEST_TOTAL_SHARDS is `0`, should be a positive integer.\n"},
      {{{"TEST_SHARD_INDEX", "1"}},
       "error: TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not; set both to run one "
       "shard.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err);
    const Finished run = run_fixture({"--logfile", "/dev/null"}, row.env);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.err);
    // A listing is not sharded, so the same settings leave it whole.
    const Finished listing = run_fixture({"--list"}, row.env);
    EXPECT_EQ(listing.status, 0);
    EXPECT_NE(listing.out.find("\n13 tests, 0 benchmarks\n"), std::string::npos) << listing.out;
  }
}

// The timings file a CI passes every shard: the slow case alone takes as long as the rest
// together, so a balanced split gives it a shard of its own.
std::string fixture_timings(const std::vector<std::string>& names) {
  std::string text = "{\"name\":\"a_deleted_case\",\"ms\":99999}\n";
  for (const std::string& name : names) {
    text += "{\"name\":\"" + name + "\",\"ms\":" + (name == "slow" ? "1000" : "1") + "}\n";
  }
  return text;
}

TEST(TestTarget, ShardsByATimingsFileKeepExactlyTheBalancedShares) {
  const test_support::ScratchDir dir;
  const Finished whole = run_fixture({"--test-threads", "1"});
  const std::vector<std::string> all = reported_names(whole.out);
  ASSERT_EQ(all.size(), 13U) << whole.out;
  const fs::path timings = dir.path() / "timings.jsonl";
  test_support::write_file(timings, fixture_timings(all));

  // The slow case first, to shard 0; the twelve others, all alike, dealt to the two lighter
  // shards in name order.
  std::vector<std::string> expected[3] = {{"slow"}, {}, {}};
  std::size_t dealt = 0;
  for (const std::string& name : all) {
    if (name != "slow") expected[1 + dealt++ % 2].push_back(name);
  }
  for (std::size_t index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    const Env shard = {{"TEST_TOTAL_SHARDS", "3"},
                       {"TEST_SHARD_INDEX", std::to_string(index)},
                       {"TARV_TEST_TIMINGS", timings.string()}};
    const Finished run = run_fixture({"--test-threads", "1"}, shard);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(reported_names(run.out), expected[index]);

    // A shuffled shard runs the same cases in an order of its own.
    const Finished shuffled = run_fixture(
        {"--test-threads", "1", "-Zunstable-options", "--shuffle-seed", "3"}, merged(shard, kGate));
    EXPECT_EQ(sorted(reported_names(shuffled.out)), sorted(expected[index]));
  }
  // Without shards the file is read, and changes nothing.
  const Finished unsharded =
      run_fixture({"--test-threads", "1"}, {{"TARV_TEST_TIMINGS", timings.string()}});
  EXPECT_EQ(unsharded.err, "");
  EXPECT_EQ(reported_names(unsharded.out), all);
}

TEST(TestTarget, TimingsFileThatNamesNoSelectedCaseWarnsAndSplitsAsTheStride) {
  const test_support::ScratchDir dir;
  const fs::path timings = dir.path() / "timings.jsonl";
  test_support::write_file(timings, "{\"name\":\"another_suites_case\",\"ms\":5}\n");
  const Env env = {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "1"}};
  const Finished stride = run_fixture({"--test-threads", "1"}, env);
  const Finished run =
      run_fixture({"--test-threads", "1"}, merged(env, {{"TARV_TEST_TIMINGS", timings.string()}}));
  EXPECT_EQ(run.err, "warning: TARV_TEST_TIMINGS: " + timings.string() +
                         " names none of the selected cases; each counts the same, as without "
                         "timings\n");
  EXPECT_EQ(reported_names(run.out), reported_names(stride.out));
  // A filter that selects nothing leaves nothing to name: no warning.
  const Finished none = run_fixture({"--test-threads", "1", "no_such_case"},
                                    merged(env, {{"TARV_TEST_TIMINGS", timings.string()}}));
  EXPECT_EQ(none.err, "");
}

TEST(TestTarget, BadTimingsEndTheProcessBeforeAnyOutput) {
  const test_support::ScratchDir dir;
  const std::string missing = (dir.path() / "missing.jsonl").string();
  const std::string malformed = (dir.path() / "malformed.jsonl").string();
  test_support::write_file(malformed, "{\"name\":\"slow\",\"ms\":1}\n{\"name\":\"slow\"}\n");
  const struct {
    std::string value;
    std::string err;
  } rows[] = {
      {"", "error: TARV_TEST_TIMINGS is empty, should name a timings file.\n"},
      {missing, "error: TARV_TEST_TIMINGS: cannot read " + missing +
                    ": not found (os error 2): No such file or directory\n"},
      {malformed, "error: TARV_TEST_TIMINGS: " + malformed + ":2: the key \"ms\" is missing\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err);
    // Refused whether the run is sharded or not: a broken file shows before it reaches a CI.
    for (const Env& shard : {Env{}, Env{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "0"}}}) {
      const Finished run = run_fixture({"--logfile", "/dev/null"},
                                       merged(shard, {{"TARV_TEST_TIMINGS", row.value}}));
      EXPECT_TRUE(run.exited);
      EXPECT_EQ(run.status, 101);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, row.err);
    }
    const Finished listing = run_fixture({"--list"}, {{"TARV_TEST_TIMINGS", row.value}});
    EXPECT_EQ(listing.status, 0);
  }
}

// Checks a JUnit document against a schema in the test data; the checker's output when it fails.
void expect_valid(const std::string& document, const std::string& schema) {
  const test_support::CheckerResult checked = test_support::run_checker(
      "xmllint --noout --schema '" RUNNER_TEST_DATA_DIR "/" + schema + "' 2>&1", document);
  EXPECT_EQ(checked.status, 0) << schema << ": " << checked.output << document;
}

TEST(TestTarget, JunitFileHoldsTheJunitFormatsBytesWhateverTheFormat) {
  const test_support::ScratchDir dir;
  const fs::path file = dir.path() / "test.xml";
  const Env xml_output = merged({{"XML_OUTPUT_FILE", file.string()}}, kGate);

  // In one run, the file and the standard output of the junit format hold the same bytes.
  const Finished junit =
      run_fixture({"--test-threads", "1", "-Zunstable-options", "--format", "junit"}, xml_output);
  EXPECT_EQ(junit.status, 101);
  EXPECT_NE(junit.out.find("<testsuites>"), std::string::npos) << junit.out;
  EXPECT_EQ(test_support::file_bytes(file), junit.out);
  for (const char* schema : {"jenkins-junit.xsd", "jenkins-xunit-junit-10.xsd"}) {
    expect_valid(test_support::file_bytes(file), schema);
  }

  // Beside another format, the file holds what the junit format alone writes for the same run:
  // cases whose report is the same in every run, serially, without times.
  const auto run_in = [](const std::string& format, const Env& env) {
    return run_fixture(
        {"--test-threads", "1", "--exact", "passes", "ignored_plain", "returns_failure_text",
         "expected_any_failure_returns", "-Zunstable-options", "--format", format},
        env);
  };
  const Finished alone = run_in("junit", kGate);
  EXPECT_NE(alone.out.find(R"(tests="4" skipped="1")"), std::string::npos) << alone.out;
  for (const char* format : {"pretty", "terse", "json"}) {
    SCOPED_TRACE(format);
    const Finished run = run_in(format, xml_output);
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(test_support::file_bytes(file), alone.out);
    EXPECT_EQ(run.out.find("<?xml"), std::string::npos) << run.out;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "a temporary file was left beside the document";
}

TEST(TestTarget, PrematureExitFileStaysOnlyWhenTheProcessDiesOnTheWay) {
  const test_support::ScratchDir dir;
  const fs::path marker = dir.path() / "premature-exit";
  const Env base = {{"TEST_PREMATURE_EXIT_FILE", marker.string()},
                    {"RUNNER_FIXTURE_DANGEROUS", "1"}};
  const struct {
    const char* what;
    std::vector<std::string> args;
    Env env;
    bool exited;
    int status;  // the exit status, or the signal when the process did not exit
    bool marker_left;
  } rows[] = {
      {"passing run", {"--exact", "passes"}, {}, true, 0, false},
      {"failing run", {"--exact", "fails_with_output"}, {}, true, 101, false},
      {"help", {"--help"}, {}, true, 0, false},
      {"listing", {"--list"}, {}, true, 0, false},
      {"rejected command line", {"-x"}, {}, true, 101, false},
      {"bad thread count", {"--exact", "passes"}, {{"TARV_TEST_THREADS", "x"}}, true, 101, false},
      {"killed", {"--exact", "kills_its_process"}, {}, false, SIGKILL, true},
      {"aborted", {"--test-threads", "2", "--exact", "terminates"}, {}, false, SIGABRT, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove(marker);
    const Finished run = run_fixture(row.args, merged(row.env, base));
    EXPECT_EQ(run.exited, row.exited);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(fs::exists(marker), row.marker_left);
  }
}

TEST(TestTarget, WhatIsAlreadyAtTheBuildSystemsPathsIsNeitherReplacedNorRemoved) {
  const test_support::ScratchDir dir;
  const fs::path xml_output = dir.path() / "test.xml";
  const fs::path premature_exit = dir.path() / "premature-exit";
  const fs::path shard_status = dir.path() / "shard-status";
  const fs::path linked = dir.path() / "linked";
  fs::create_symlink("/dev/stdout", xml_output);
  test_support::write_file(premature_exit, "someone's");
  test_support::write_file(linked, "someone's");
  const fs::file_time_type long_ago = fs::last_write_time(linked) - std::chrono::hours(24);
  fs::last_write_time(linked, long_ago);
  fs::create_symlink(linked, shard_status);

  test_support::ChildSetup setup;
  setup.args = {"--exact", "passes"};
  setup.env = {{"XML_OUTPUT_FILE", xml_output.string()},
               {"TEST_PREMATURE_EXIT_FILE", premature_exit.string()},
               {"TEST_TOTAL_SHARDS", "1"},
               {"TEST_SHARD_INDEX", "0"},
               {"TEST_SHARD_STATUS_FILE", shard_status.string()}};
  // Shared with the report, so that the document written through the link lands after it.
  setup.stdout_mode = test_support::StdoutMode::Pipe;
  const Finished run = test_support::run_child(RUNNER_FIXTURE_PATH, setup);
  EXPECT_EQ(run.status, 0) << run.err;

  // The document went where the link points, which stays a link.
  EXPECT_NE(run.out.find("<testsuites>"), std::string::npos) << run.out;
  EXPECT_EQ(fs::read_symlink(xml_output), "/dev/stdout");
  // A file the run did not create is not the run's to remove.
  EXPECT_EQ(test_support::file_bytes(premature_exit), "someone's");
  // The link itself was touched, not the file it names.
  EXPECT_TRUE(fs::is_symlink(shard_status));
  EXPECT_EQ(fs::last_write_time(linked), long_ago);
  EXPECT_EQ(test_support::file_bytes(linked), "someone's");
}

TEST(TestTarget, BuildSystemFilterServesOnlyWhenTheCommandLineGivesNone) {
  const Env filter = {{"TESTBRIDGE_TEST_ONLY", "passes"}};
  EXPECT_EQ(reported_names(run_fixture({}, filter).out), std::vector<std::string>{"passes"});
  EXPECT_EQ(reported_names(run_fixture({"slow"}, filter).out), std::vector<std::string>{"slow"});
}

}  // namespace
