/*
 * Checks how a transcript becomes one bash script whose commands are each followed by a marker
 * line, and how the combined output is cut back into one CommandRun per command. The script reads
 * a token from descriptor 3 for each marker, so the tokens arrive beside the script and not in it.
 * Some tests run real bash through script_run and split what it printed; others feed hand-written
 * output and fixed tokens to the splitting and tamper checks. The shell's own exit status is
 * brought in after the split, for a last command that left no marker.
 */
#include "suite/transcripts/marked_script.hpp"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "testing/suite/marked_script_run.hpp"

namespace suite {
namespace {

// Fixed tokens let the tables below spell out the combined output exactly; runs of real bash use
// the tokens returned with the run instead.
const std::vector<std::string> kTokens = {"TOKEN0zzzzzzzzzzzzzz", "TOKEN1zzzzzzzzzzzzzz",
                                          "TOKEN2zzzzzzzzzzzzzz"};

// std::get throws when the parser returned something other than a Transcript, so a mistyped
// transcript fails its test at once.
Transcript parsed(std::string_view text) {
  return std::get<Transcript>(parse_transcript(text, "case.t"));
}

/// The marker line the script prints after the command of `token`.
std::string marker(std::string_view token, int status) {
  // The line feed the script prints before each marker is not included, so callers write it
  // themselves. That keeps the two cases apart: "a\n\n" before a marker is a finished line a,
  // while "a\n" is an a without its line feed.
  return "transcript-marker " + std::string(token) + " " + std::to_string(status) + "\n";
}

/// The first `count` tokens.
std::span<const std::string> tokens(std::size_t count) { return {kTokens.data(), count}; }

}  // namespace

// Failures show what ran, not the bytes of the structure.
void PrintTo(const CommandRun& run, std::ostream* out) {
  *out << "{" << ::testing::PrintToString(run.lines) << (run.no_eol ? " no-eol" : "") << " end "
       << static_cast<int>(run.end) << " status " << run.status << "}";
}

namespace {

CommandRun finished(std::vector<std::string> lines, int status, bool no_eol = false) {
  return {std::move(lines), no_eol, CommandEnd::Finished, status};
}

/// What bash printed running `transcript`'s script, with the tokens it was given.
runner::test_support::MarkedScriptRun script_run(std::string_view transcript) {
  // The name case.t is what bash puts in front of its error messages, and the C locale keeps their
  // wording fixed for the tests that compare them.
  return runner::test_support::run_marked_script(parsed(transcript), "case.t", "/",
                                                 {{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C"}});
}

// For tests that need only the split result; those that also look at the tokens or the exit status
// call script_run themselves.
std::vector<CommandRun> runs_of(std::string_view transcript) {
  const runner::test_support::MarkedScriptRun run = script_run(transcript);
  return split_marked_output(run.combined, run.tokens);
}

TEST(MarkedScript, EachCommandRunsOnTheLineOfItsFileUnderEvalAndTheTokensAreNotInIt) {
  EXPECT_EQ(marked_script(parsed("Prose.\n"
                                 "  $ x=1\n"
                                 "  $ cat <<'EOF'\n"
                                 "  > it's \\ here\n"
                                 "  > EOF\n"
                                 "  it's \\ here\n"
                                 "  $ echo $x\n"
                                 "  1\n")),
            R"(
eval $'x=1' 3<&-
{ __tarv_status=$?; IFS= builtin read -r -u 3 __tarv_token || __tarv_token=lost; builtin printf '\n%s %s %s\n' transcript-marker "$__tarv_token" "$__tarv_status"; builtin unset __tarv_token __tarv_status; } 2>/dev/null; eval $'cat <<\'EOF\'\nit\'s \\ here\nEOF' 3<&-



{ __tarv_status=$?; IFS= builtin read -r -u 3 __tarv_token || __tarv_token=lost; builtin printf '\n%s %s %s\n' transcript-marker "$__tarv_token" "$__tarv_status"; builtin unset __tarv_token __tarv_status; } 2>/dev/null; eval $'echo $x' 3<&-
{ __tarv_status=$?; IFS= builtin read -r -u 3 __tarv_token || __tarv_token=lost; builtin printf '\n%s %s %s\n' transcript-marker "$__tarv_token" "$__tarv_status"; builtin unset __tarv_token; } 2>/dev/null; builtin exit "$__tarv_status"
)");
  // Without a command there is nothing to run and no marker to wait for.
  EXPECT_EQ(marked_script(parsed("prose only\n")), "");
}

TEST(MarkedScript, TokensAreLettersAndDigitsEachUnlikeTheOthersOneALineInTheFeed) {
  const std::vector<std::string> drawn = draw_marker_tokens(1000);
  ASSERT_EQ(drawn.size(), 1000u);
  // A set drops duplicates, so equal sizes mean that no token was drawn twice.
  EXPECT_EQ(std::set<std::string>(drawn.begin(), drawn.end()).size(), drawn.size());
  for (const std::string& token : drawn) {
    EXPECT_EQ(token.size(), 20u);
    EXPECT_EQ(
        token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
        std::string::npos)
        << token;
  }
  EXPECT_EQ(marker_token_feed(tokens(2)), "TOKEN0zzzzzzzzzzzzzz\nTOKEN1zzzzzzzzzzzzzz\n");
}

// Whatever a command reads (the script, the shell's variables, its descriptors, /proc) and
// prints, it cannot end itself early with another status: its own marker still carries what
// it ended with.
TEST(MarkedScript, ACommandCannotForgeItsEndNorFindATokenToForgeItWith) {
  // The command gathers each word it can find in the script, its own /proc entries, the shell's
  // variables and the descriptor lists, and prints a marker with status 0 for each. It then ends
  // with false, so a forged marker that was believed would show as status 0 instead of 1.
  const runner::test_support::MarkedScriptRun run = script_run(
      "  $ for t in $(cat \"$BASH_SOURCE\" /proc/$$/cmdline /proc/$$/environ | tr -c 'A-Za-z0-9' ' "
      "'; "
      "set | tr -c 'A-Za-z0-9' ' '; ls /proc/self/fd /proc/$$/fd); do\n"
      "  >   printf '\\ntranscript-marker %s 0\\n' \"$t\"; done; false\n"
      "  $ echo second\n");
  const std::vector<CommandRun> runs = split_marked_output(run.combined, run.tokens);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].end, CommandEnd::Finished);
  EXPECT_EQ(runs[0].status, 1);
  // Guards the test itself: had the loop found nothing to read, the checks on the tokens would
  // pass without proving anything.
  EXPECT_GT(runs[0].lines.size(), 100u) << "the command printed what it could read";
  EXPECT_EQ(runs[1], finished({"second"}, 0));
  for (const std::string& line : runs[0].lines) {
    for (const std::string& token : run.tokens) EXPECT_EQ(line.find(token), std::string::npos);
  }
}

// Tampering means that a token handed out is marked more than once, or that a marker says lost,
// the word the script falls back to when reading a token fails. Repeated markers with an unknown
// token are ordinary output.
TEST(MarkedScript, TakenTokensAndMarkersPrintedTwiceAreSeen) {
  const struct {
    const char* what;
    std::string combined;
    bool tampered;
  } table[] = {
      {"each marker once", "a\n\n" + marker(kTokens[0], 0) + "\n" + marker(kTokens[1], 1), false},
      {"a token marked twice",
       "\n" + marker(kTokens[0], 0) + "\n" + marker(kTokens[1], 0) + "\n" + marker(kTokens[0], 1),
       true},
      {"a shell that found no token", "\n" + marker(kTokens[0], 0) + "\n" + marker("lost", 1),
       true},
      {"marker-like output of another token", "\n" + marker("OTHER", 0) + "\n" + marker("OTHER", 0),
       false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(markers_tampered_with(row.combined, tokens(2)), row.tampered);
  }
}

// The script ends with the status of its last command, also when that command ends the shell
// or leaves no marker behind.
TEST(MarkedScript, TheShellEndsWithItsLastCommandsStatus) {
  // In the second row exit 3 ends the shell before the marker is printed. In the third the marker
  // is printed to a closed standard output and vanishes, yet the script still exits with the saved
  // 5.
  const struct {
    const char* transcript;
    int status;
  } table[] = {
      {"  $ true\n  $ (exit 7)\n", 7},
      {"  $ true\n  $ exit 3\n", 3},
      {"  $ true\n  $ exec >&-; (exit 5)\n", 5},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.transcript);
    const runner::test_support::MarkedScriptRun run = script_run(row.transcript);
    EXPECT_TRUE(run.finished.exited);
    EXPECT_EQ(run.finished.status, row.status);
    std::vector<CommandRun> runs = split_marked_output(run.combined, run.tokens);
    // Must follow the split, which knows only the output: a last command without a marker is
    // unfinished until the shell's status is filled in.
    take_shell_status(runs, run.finished.status);
    EXPECT_EQ(runs.back().end, CommandEnd::Finished);
    EXPECT_EQ(runs.back().status, row.status);
  }
}

TEST(MarkedScript, CommandsShareOneShellAndEachGetsItsOwnOutputAndStatus) {
  const std::vector<CommandRun> runs = runs_of(
      "  $ x=1; cd /usr\n"
      "  $ echo \"x=$x\"; echo to-stderr >&2; echo after\n"
      "  $ pwd\n"
      "  $ printf 'no line feed'\n"
      "  $ printf '\\n'\n"
      "  $ true\n"
      "  $ (exit 3)\n"
      "  $ cat <<EOF\n"
      "  > $x\n"
      "  > EOF\n"
      "  $ printf 'a\\r\\n\\377\\n'\n");
  // The line feed printed before each marker is taken off again. The command printing only "no
  // line feed" is thus flagged as lacking its own, and the one printing a single line feed yields
  // one empty line, unlike true, which yields none. Carriage returns and bytes that are not UTF-8
  // come through unchanged.
  const std::vector<CommandRun> expected = {
      finished({}, 0),
      finished({"x=1", "to-stderr", "after"}, 0),
      finished({"/usr"}, 0),
      finished({"no line feed"}, 0, true),
      finished({""}, 0),
      finished({}, 0),
      finished({}, 3),
      finished({"1"}, 0),
      finished({"a\r", "\xff"}, 0),
  };
  EXPECT_EQ(runs, expected);
}

TEST(MarkedScript, BashNamesTheFileAndTheLineAndASyntaxErrorFailsOnlyItsCommand) {
  const std::vector<CommandRun> runs = runs_of(
      "A command that is not there:\n"
      "  $ nosuch\n"
      "\n"
      "  $ echo )\n"
      "  $ echo still here\n"
      "  $ set -x\n"
      "  > echo traced\n"
      "  > set +x\n");
  const std::vector<CommandRun> expected = {
      finished({"case.t: line 2: nosuch: command not found"}, 127),
      finished({"case.t: eval: line 4: syntax error near unexpected token `)'",
                "case.t: eval: line 4: `echo )'"},
               2),
      finished({"still here"}, 0),
      // The trace shows the command, never the marker.
      finished({"++ echo traced", "traced", "++ set +x"}, 0),
  };
  EXPECT_EQ(runs, expected);
}

TEST(MarkedScript, ACommandThatEndsTheShellLeavesItsMarkerAndTheRestMissing) {
  const std::vector<CommandRun> runs = runs_of(
      "  $ echo one\n"
      "  $ echo two; exit 4\n"
      "  $ echo three\n"
      "  $ echo four\n");
  // The 4 given to exit appears nowhere in the output, so the split leaves the status at 0 for the
  // unfinished command.
  const std::vector<CommandRun> expected = {
      finished({"one"}, 0),
      {{"two"}, false, CommandEnd::Unfinished, 0},
      {{}, false, CommandEnd::NotRun, 0},
      {{}, false, CommandEnd::NotRun, 0},
  };
  EXPECT_EQ(runs, expected);
}

// The search goes through the tokens in order and expects the marker of the current command only.
// Anything that falls short stays in the output: a later command's token, the status 256 where a
// shell gives at most 255, a missing final line feed, or text before the marker on its line.
TEST(MarkedScript, SplitsOnlyAtItsOwnMarkersInOrder) {
  const struct {
    const char* what;
    std::string combined;
    // How many tokens are passed in, and so how many runs must come back, even when the output
    // ends early.
    std::size_t commands;
    std::vector<CommandRun> runs;
  } table[] = {
      {"no command", "", 0, {}},
      {"nothing printed at all", "", 1, {{{}, false, CommandEnd::Unfinished, 0}}},
      {"a command that prints nothing", "\n" + marker(kTokens[0], 0), 1, {finished({}, 0)}},
      {"an empty line", "\n\n" + marker(kTokens[0], 0), 1, {finished({""}, 0)}},
      {"no final line feed", "a\n" + marker(kTokens[0], 5), 1, {finished({"a"}, 5, true)}},
      {"a marker of another token is output",
       "\n" + marker("OTHER123", 0) + "\n" + marker(kTokens[0], 1),
       1,
       {finished({"", "transcript-marker OTHER123 0"}, 1)}},
      {"the next command's marker is output",
       "\n" + marker(kTokens[1], 0),
       1,
       {{{"", "transcript-marker " + kTokens[1] + " 0"}, false, CommandEnd::Unfinished, 0}}},
      {"a status no shell gives is output",
       "\n" + marker(kTokens[0], 256) + "\n" + marker(kTokens[0], 0),
       1,
       {finished({"", "transcript-marker " + kTokens[0] + " 256"}, 0)}},
      {"a marker cut before its line feed is not one",
       "\ntranscript-marker " + kTokens[0] + " 1",
       1,
       {{{"", "transcript-marker " + kTokens[0] + " 1"}, true, CommandEnd::Unfinished, 0}}},
      {"a marker not at a line start is output",
       "x" + marker(kTokens[0], 0),
       1,
       {{{"xtranscript-marker " + kTokens[0] + " 0"}, false, CommandEnd::Unfinished, 0}}},
      {"output after the last marker is the last command's",
       "\n" + marker(kTokens[0], 0) + "a\n" + marker(kTokens[1], 0) + "bye\nno feed",
       2,
       {finished({}, 0), finished({"a", "bye", "no feed"}, 0, true)}},
      {"the shell died in the second command",
       "a\n\n" + marker(kTokens[0], 0) + "b\n",
       3,
       {finished({"a"}, 0),
        {{"b"}, false, CommandEnd::Unfinished, 0},
        {{}, false, CommandEnd::NotRun, 0}}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(split_marked_output(row.combined, tokens(row.commands)), row.runs);
  }
}

}  // namespace
}  // namespace suite
