// Ten thousand trivial cases through the whole runner at several worker counts: every case is
// started and reported exactly once and the closing counters agree with what was reported.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "testing/child_run.hpp"
#include "testing/sanitizers.hpp"

namespace {

namespace test_support = runner::test_support;

using test_support::kSanitized;

// Sanitizer builds run each case many times slower; a fifth of the load still crosses every
// worker count many times over.
constexpr int kCases = kSanitized ? 2000 : 10000;
// The fixture's own cases, which the "synthetic_" filter leaves out.
constexpr int kPlainCases = 13;

std::string synthetic_name(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "synthetic_%05d", number);
  return name;
}

// The fixture's rule: every seventh case prints, every hundredth is ignored.
bool ignored(int number) { return number % 100 == 0; }
bool prints(int number) { return number % 7 == 0 && !ignored(number); }

/// What the JSON stream said, taken apart with plain prefix checks.
struct Tally {
  std::map<std::string, int> started;
  std::map<std::string, int> reported;
  std::map<std::string, std::string> events;
  std::map<std::string, std::string> stdout_parts;
  std::vector<std::string> suite_lines;
  std::vector<std::string> unknown_lines;
};

// Takes the quoted text after `prefix` at the start of `line`; false when the line is other.
bool quoted_after(std::string_view line, std::string_view prefix, std::string& value,
                  std::string_view& rest) {
  if (!line.starts_with(prefix)) return false;
  line.remove_prefix(prefix.size());
  const std::size_t end = line.find('"');
  if (end == std::string_view::npos) return false;
  value = std::string(line.substr(0, end));
  rest = line.substr(end + 1);
  return true;
}

Tally tally(const std::string& out) {
  Tally result;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::string name;
    std::string event;
    std::string_view rest;
    if (quoted_after(line, R"({ "type": "test", "event": "started", "name": ")", name, rest) &&
        rest == " }") {
      ++result.started[name];
    } else if (quoted_after(line, R"({ "type": "test", "name": ")", name, rest) &&
               quoted_after(rest, R"(, "event": ")", event, rest)) {
      ++result.reported[name];
      result.events[name] = event;
      if (rest != " }") result.stdout_parts[name] = std::string(rest);
    } else if (line.starts_with(R"({ "type": "suite", )")) {
      result.suite_lines.push_back(line);
    } else {
      result.unknown_lines.push_back(line);
    }
  }
  return result;
}

class LoadRun : public ::testing::TestWithParam<const char*> {};

TEST_P(LoadRun, EveryCaseIsReportedOnceAndTheCountersAgree) {
  test_support::ChildSetup setup;
  setup.args = {"-Z", "unstable-options", "--format", "json", "--show-output", "synthetic_"};
  setup.env = {{"RUNNER_FIXTURE_SYNTHETIC", std::to_string(kCases)},
               {"TARV_TEST_THREADS", GetParam()},
               {"TARV_TEST_UNSTABLE", "1"}};
  const test_support::Finished run = test_support::run_child(RUNNER_FIXTURE_PATH, setup);
  RecordProperty(
      "wall_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(run.elapsed).count()));
  ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const Tally seen = tally(run.out);
  EXPECT_EQ(seen.unknown_lines, std::vector<std::string>{});
  EXPECT_EQ(seen.started.size(), static_cast<std::size_t>(kCases));
  EXPECT_EQ(seen.reported.size(), static_cast<std::size_t>(kCases));
  int passed = 0;
  int ignored_count = 0;
  for (int number = 1; number <= kCases; ++number) {
    const std::string name = synthetic_name(number);
    ASSERT_EQ(seen.started.count(name) ? seen.started.at(name) : 0, 1) << name;
    ASSERT_EQ(seen.reported.count(name) ? seen.reported.at(name) : 0, 1) << name;
    const std::string& event = seen.events.at(name);
    ASSERT_EQ(event, ignored(number) ? "ignored" : "ok") << name;
    (event == "ok" ? passed : ignored_count) += 1;
    const auto printed = seen.stdout_parts.find(name);
    if (prints(number)) {
      ASSERT_NE(printed, seen.stdout_parts.end()) << name << " lost its line";
      EXPECT_EQ(printed->second, R"(, "stdout": ")" + name + R"( says hello\n" })");
    } else {
      EXPECT_EQ(printed, seen.stdout_parts.end()) << name;
    }
  }

  ASSERT_EQ(seen.suite_lines.size(), 2U);
  EXPECT_EQ(seen.suite_lines[0], R"({ "type": "suite", "event": "started", "test_count": )" +
                                     std::to_string(kCases) + " }");
  const std::string summary =
      R"({ "type": "suite", "event": "ok", "passed": )" + std::to_string(passed) +
      R"(, "failed": 0, "ignored": )" + std::to_string(ignored_count) +
      R"(, "measured": 0, "filtered_out": )" + std::to_string(kPlainCases) + R"(, "exec_time": )";
  EXPECT_TRUE(seen.suite_lines[1].starts_with(summary)) << seen.suite_lines[1];
  EXPECT_EQ(passed + ignored_count, kCases);
}

INSTANTIATE_TEST_SUITE_P(WorkerCounts, LoadRun, ::testing::Values("1", "2", "8", "64"),
                         [](const auto& test) { return std::string("threads_") + test.param; });

}  // namespace
