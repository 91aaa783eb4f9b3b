// Colour as a user sees it: the fixture run inside a real pseudo-terminal (util-linux `script`)
// or redirected to a file, under a controlled TERM.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runner/core/quoting.hpp"
#include "testing/child_run.hpp"
#include "testing/normalise.hpp"

namespace {

namespace test_support = runner::test_support;
using runner::shell_quote;

// These are the sequences that select green and red foregrounds. They are string views, so
// building a longer search string with `+` first needs a `std::string` copy.
constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kRed = "\x1b[31m";
// Terminal sequences start with this byte, so its absence is the test for plain output.
constexpr std::string_view kEscape = "\x1b";

using Env = std::map<std::string, std::string>;

// A clean environment with only PATH, TERM when given, and `more`.
Env clean_env(const char* term, const Env& more = {}) {
  Env env = {{"PATH", "/usr/bin:/bin"}};
  if (term != nullptr) env["TERM"] = term;
  // `insert` keeps keys that are already there, so `more` can add variables but cannot replace
  // PATH or a TERM that was given.
  env.insert(more.begin(), more.end());
  return env;
}

// One passing and one failing case bring out both result words, and a single thread keeps them
// from running side by side.
const std::vector<std::string> kCaseArgs = {"--test-threads", "1", "passes", "fails_with_output"};

// Runs the fixture's `passes` and `fails_with_output` cases serially inside a pseudo-terminal.
std::string run_in_terminal(const char* term, const std::string& extra_args = "",
                            const Env& more_env = {}) {
  // `script -c` takes one string and hands it to a shell, so the path is quoted. `extra_args` is
  // not: the shell splits it at spaces, which is how "--color always" becomes two arguments.
  std::string fixture = shell_quote(RUNNER_FIXTURE_PATH);
  for (const std::string& arg : kCaseArgs) fixture += " " + arg;
  test_support::ChildSetup setup;
  // `-q` drops the start and end messages of `script`, and `-e` passes on the command's exit
  // status. The typescript goes to /dev/null; the text returned is what `script` copies to its own
  // output.
  setup.args = {"-qec", fixture + " " + extra_args, "/dev/null"};
  setup.env = clean_env(term, more_env);
  return test_support::run_child("/usr/bin/script", setup).out;
}

// Runs the same cases with standard output redirected to a file, or to a pipe.
std::string run_into_file(const char* term, const std::vector<std::string>& extra_args,
                          const Env& more_env = {},
                          test_support::StdoutMode mode = test_support::StdoutMode::File) {
  test_support::ChildSetup setup;
  setup.args = kCaseArgs;
  // No shell is involved here, so each element stays one argument and needs no quoting.
  setup.args.insert(setup.args.end(), extra_args.begin(), extra_args.end());
  setup.env = clean_env(term, more_env);
  setup.stdout_mode = mode;
  return test_support::run_child(RUNNER_FIXTURE_PATH, setup).out;
}

std::string run_into_pipe(const char* term, const std::vector<std::string>& extra_args,
                          const Env& more_env = {}) {
  return run_into_file(term, extra_args, more_env, test_support::StdoutMode::Pipe);
}

// What stays the same from run to run: the thread id, the column and the time masked.
std::string steady(std::string out) {
  // Two separate runs can be compared for equality only after these parts are masked.
  out = test_support::without_thread_ids(std::move(out));
  out = test_support::without_columns(std::move(out));
  return test_support::masked_seconds(std::move(out), "finished in ");
}

bool coloured(const std::string& out) {
  // Both words must carry their colour directly in front, so a run that coloured just one of them
  // fails.
  return out.find(std::string(kGreen) + "ok") != std::string::npos &&
         out.find(std::string(kRed) + "FAILED") != std::string::npos;
}

bool plain(const std::string& out) {
  // The search for the uncoloured line keeps empty output, from a fixture that did not start, from
  // passing as plain. This makes `plain` stricter than the negation of `coloured`.
  return out.find("test passes ... ok") != std::string::npos &&
         out.find(kEscape) == std::string::npos;
}

// One combination of variables and arguments with the expected outcome; TERM is not part of a row,
// because the tests fix it at xterm-256color.
struct ConventionRow {
  Env env;
  std::vector<std::string> args;
  bool colour;
};

std::string described(const ConventionRow& row) {
  std::string text;
  // Rows have no names, so a failure message shows their settings instead, such as "NO_COLOR=1
  // --color always ".
  for (const auto& [name, value] : row.env) text += name + "=" + value + " ";
  for (const std::string& arg : row.args) text += arg + " ";
  return text;
}

TEST(TerminalColour, KnownTermInTerminalColoursResultWords) {
  const std::string out = run_in_terminal("xterm-256color");
  EXPECT_NE(out.find(std::string(kGreen) + "ok"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string(kRed) + "FAILED"), std::string::npos) << out;
  // The reset follows each word; xterm-256color resets with its sgr0 sequence.
  EXPECT_NE(out.find("ok\x1b(B\x1b[m"), std::string::npos) << out;
}

TEST(TerminalColour, UnknownOrMissingTermGivesARawStreamEvenInATerminal) {
  // The cast gives both list elements the same type; a bare `nullptr` would stop the list's type
  // from being deduced. A null `term` leaves TERM unset.
  for (const char* term : {"no-such-terminal", static_cast<const char*>(nullptr)}) {
    const std::string out = run_in_terminal(term);
    EXPECT_NE(out.find("test passes ... ok"), std::string::npos) << out;
    // Streaming a null `const char*` is undefined, hence the substitute text.
    EXPECT_EQ(out.find(kEscape), std::string::npos) << (term ? term : "TERM unset");
  }
}

TEST(TerminalColour, AutoWithNoCaptureStaysPlainInATerminal) {
  // TERM and the terminal would both allow colour here, as the first test shows, so the flag alone
  // accounts for the plain output.
  const std::string out = run_in_terminal("xterm-256color", "--no-capture");
  EXPECT_NE(out.find("test passes ... ok"), std::string::npos) << out;
  EXPECT_EQ(out.find(kEscape), std::string::npos) << out;
}

TEST(TerminalColour, RedirectedOutputIsPlainUnlessColourIsForced) {
  const std::string automatic = run_into_file("xterm-256color", {});
  EXPECT_NE(automatic.find("test passes ... ok"), std::string::npos) << automatic;
  EXPECT_EQ(automatic.find(kEscape), std::string::npos) << automatic;

  // Destination and TERM are the same as in the automatic run, so the difference comes from
  // `--color` alone.
  const std::string forced = run_into_file("xterm-256color", {"--color", "always"});
  EXPECT_NE(forced.find(std::string(kGreen) + "ok"), std::string::npos) << forced;

  const std::string never = run_into_file("xterm-256color", {"--color", "never"});
  EXPECT_EQ(never.find(kEscape), std::string::npos) << never;
}

TEST(TerminalColour, ColourConventionsInATerminal) {
  // An empty NO_COLOR counts as unset, a set one beats FORCE_COLOR, and an explicit `--color`
  // beats either variable.
  const ConventionRow rows[] = {
      {{}, {}, true},
      {{{"NO_COLOR", "1"}}, {}, false},
      {{{"NO_COLOR", ""}}, {}, true},
      {{{"NO_COLOR", "1"}, {"FORCE_COLOR", "1"}}, {}, false},
      {{{"CLICOLOR", "0"}}, {}, false},
      {{{"CLICOLOR", "1"}}, {}, true},
      // Forcing is the user's own choice, as `--color always` is: no-capture does not undo it.
      {{{"CLICOLOR_FORCE", "1"}}, {"--no-capture"}, true},
      {{{"NO_COLOR", "1"}}, {"--color", "always"}, true},
      {{{"FORCE_COLOR", "1"}}, {"--color", "never"}, false},
  };
  for (const ConventionRow& row : rows) {
    std::string args;
    // Joined with spaces because `run_in_terminal` puts its extra arguments into a shell command
    // line.
    for (const std::string& arg : row.args) args += " " + arg;
    const std::string out = run_in_terminal("xterm-256color", args, row.env);
    EXPECT_TRUE(row.colour ? coloured(out) : plain(out)) << described(row) << "\n" << out;
  }
}

TEST(TerminalColour, ColourConventionsInAPipe) {
  // Without a terminal the default is plain, so a coloured row proves that something forced it.
  // The two forcing variables treat "0" differently: FORCE_COLOR=0 still forces colour,
  // CLICOLOR_FORCE=0 does not.
  const ConventionRow rows[] = {
      {{}, {}, false},
      {{{"FORCE_COLOR", "1"}}, {}, true},
      {{{"FORCE_COLOR", "0"}}, {}, true},
      {{{"CLICOLOR_FORCE", "1"}}, {}, true},
      {{{"CLICOLOR_FORCE", "0"}}, {}, false},
      {{{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", "x"}}, {}, false},
      {{{"FORCE_COLOR", "1"}}, {"--color", "never"}, false},
  };
  for (const ConventionRow& row : rows) {
    const std::string out = run_into_pipe("xterm-256color", row.args, row.env);
    EXPECT_TRUE(row.colour ? coloured(out) : plain(out)) << described(row) << "\n" << out;
  }
}

TEST(TerminalColour, ForcedColourWritesWhatColourAlwaysWritesWhateverTheTerm) {
  for (const char* term :
       {"xterm-256color", "no-such-terminal", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(term ? term : "TERM unset");
    // The flag's output is taken afresh for each TERM and serves as the reference, so the
    // variables must match it byte for byte even where the terminal is unknown or unset.
    const std::string always = steady(run_into_pipe(term, {"--color", "always"}));
    EXPECT_EQ(steady(run_into_pipe(term, {}, {{"FORCE_COLOR", "1"}})), always);
    EXPECT_EQ(steady(run_into_pipe(term, {}, {{"CLICOLOR_FORCE", "1"}})), always);
  }
}

}  // namespace
