// Colour as a user sees it: the fixture run inside a real pseudo-terminal (util-linux `script`)
// or redirected to a file, under a controlled TERM.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/child_run.hpp"

namespace {

namespace test_support = runner::test_support;

constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kEscape = "\x1b";

std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A clean environment with only PATH and, when given, TERM.
std::map<std::string, std::string> clean_env(const char* term) {
  std::map<std::string, std::string> env = {{"PATH", "/usr/bin:/bin"}};
  if (term != nullptr) env["TERM"] = term;
  return env;
}

const std::vector<std::string> kCaseArgs = {"--test-threads", "1", "passes", "fails_with_output"};

// Runs the fixture's `passes` and `fails_with_output` cases serially inside a pseudo-terminal.
std::string run_in_terminal(const char* term, const std::string& extra_args = "") {
  std::string fixture = shell_quote(RUNNER_FIXTURE_PATH);
  for (const std::string& arg : kCaseArgs) fixture += " " + arg;
  test_support::ChildSetup setup;
  setup.args = {"-qec", fixture + " " + extra_args, "/dev/null"};
  setup.env = clean_env(term);
  return test_support::run_child("/usr/bin/script", setup).out;
}

// Runs the same cases with standard output redirected to a file.
std::string run_into_file(const char* term, const std::vector<std::string>& extra_args) {
  test_support::ChildSetup setup;
  setup.args = kCaseArgs;
  setup.args.insert(setup.args.end(), extra_args.begin(), extra_args.end());
  setup.env = clean_env(term);
  return test_support::run_child(RUNNER_FIXTURE_PATH, setup).out;
}

TEST(TerminalColour, KnownTermInTerminalColoursResultWords) {
  const std::string out = run_in_terminal("xterm-256color");
  EXPECT_NE(out.find(std::string(kGreen) + "ok"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string(kRed) + "FAILED"), std::string::npos) << out;
  // The reset follows each word; xterm-256color resets with its sgr0 sequence.
  EXPECT_NE(out.find("ok\x1b(B\x1b[m"), std::string::npos) << out;
}

TEST(TerminalColour, UnknownOrMissingTermGivesARawStreamEvenInATerminal) {
  for (const char* term : {"no-such-terminal", static_cast<const char*>(nullptr)}) {
    const std::string out = run_in_terminal(term);
    EXPECT_NE(out.find("test passes ... ok"), std::string::npos) << out;
    EXPECT_EQ(out.find(kEscape), std::string::npos) << (term ? term : "TERM unset");
  }
}

TEST(TerminalColour, AutoWithNoCaptureStaysPlainInATerminal) {
  const std::string out = run_in_terminal("xterm-256color", "--no-capture");
  EXPECT_NE(out.find("test passes ... ok"), std::string::npos) << out;
  EXPECT_EQ(out.find(kEscape), std::string::npos) << out;
}

TEST(TerminalColour, RedirectedOutputIsPlainUnlessColourIsForced) {
  const std::string automatic = run_into_file("xterm-256color", {});
  EXPECT_NE(automatic.find("test passes ... ok"), std::string::npos) << automatic;
  EXPECT_EQ(automatic.find(kEscape), std::string::npos) << automatic;

  const std::string forced = run_into_file("xterm-256color", {"--color", "always"});
  EXPECT_NE(forced.find(std::string(kGreen) + "ok"), std::string::npos) << forced;

  const std::string never = run_into_file("xterm-256color", {"--color", "never"});
  EXPECT_EQ(never.find(kEscape), std::string::npos) << never;
}

}  // namespace
