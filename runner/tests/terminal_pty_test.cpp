// Colour as a user sees it: the fixture run inside a real pseudo-terminal (util-linux `script`)
// or redirected to a file, under a controlled TERM.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kEscape = "\x1b";

std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The environment prefix: a clean environment with only PATH and, when given, TERM.
std::string clean_env(const char* term) {
  std::string env = "env -i PATH=/usr/bin:/bin";
  if (term != nullptr) env += " TERM=" + shell_quote(term);
  return env;
}

std::string run_shell(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "<popen failed>";
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Runs the fixture's `passes` and `fails_with_output` cases serially inside a pseudo-terminal.
std::string run_in_terminal(const char* term, const std::string& extra_args = "") {
  const std::string fixture = std::string(shell_quote(RUNNER_FIXTURE_PATH)) +
                              " --test-threads 1 passes fails_with_output " + extra_args;
  return run_shell(clean_env(term) + " script -qec " + shell_quote(fixture) + " /dev/null");
}

// Runs the same cases with standard output redirected to a file.
std::string run_into_file(const char* term, const std::string& extra_args) {
  const auto path =
      std::filesystem::temp_directory_path() / ("pty-test-" + std::to_string(getpid()) + ".out");
  run_shell(clean_env(term) + " " + shell_quote(RUNNER_FIXTURE_PATH) +
            " --test-threads 1 passes fails_with_output " + extra_args + " > " +
            shell_quote(path.string()) + " 2>/dev/null");
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(path);
  return text.str();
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
  const std::string automatic = run_into_file("xterm-256color", "");
  EXPECT_NE(automatic.find("test passes ... ok"), std::string::npos) << automatic;
  EXPECT_EQ(automatic.find(kEscape), std::string::npos) << automatic;

  const std::string forced = run_into_file("xterm-256color", "--color always");
  EXPECT_NE(forced.find(std::string(kGreen) + "ok"), std::string::npos) << forced;

  const std::string never = run_into_file("xterm-256color", "--color never");
  EXPECT_EQ(never.find(kEscape), std::string::npos) << never;
}

}  // namespace
