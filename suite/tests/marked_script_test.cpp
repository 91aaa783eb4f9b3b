#include "suite/transcripts/marked_script.hpp"

#include <gtest/gtest.h>

#include <string>

#include "testing/child_run.hpp"

namespace suite {
namespace {

constexpr std::string_view kSalt = "SALT1234";

Transcript parsed(std::string_view text) {
  return std::get<Transcript>(parse_transcript(text, "case.t"));
}

/// The marker line the script prints after command `index`.
std::string marker(std::size_t index, int status, std::string_view salt = kSalt) {
  return "transcript-marker " + std::string(salt) + " " + std::to_string(index) + " " +
         std::to_string(status) + "\n";
}

CommandRun finished(std::vector<std::string> lines, int status, bool no_eol = false) {
  return {std::move(lines), no_eol, CommandEnd::Finished, status};
}

/// What bash prints running `transcript`'s script, standard output and error together.
std::string combined_output(std::string_view transcript) {
  runner::test_support::ChildSetup setup;
  // Both streams on one file, from the script's first byte on: its line 1 stays line 1.
  setup.args = {"-c", "exec 2>&1; " + marked_script(parsed(transcript), kSalt), "case.t"};
  setup.env = {{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C"}};
  setup.cwd = "/";
  return runner::test_support::run_child("/bin/bash", setup).out;
}

std::vector<CommandRun> runs_of(std::string_view transcript) {
  return split_marked_output(combined_output(transcript), kSalt,
                             parsed(transcript).commands().size());
}

TEST(MarkedScript, EachCommandRunsOnTheLineOfItsFileUnderEval) {
  EXPECT_EQ(marked_script(parsed("Prose.\n"
                                 "  $ x=1\n"
                                 "  $ cat <<'EOF'\n"
                                 "  > it's \\ here\n"
                                 "  > EOF\n"
                                 "  it's \\ here\n"
                                 "  $ echo $x\n"
                                 "  1\n"),
                          kSalt),
            R"(
eval $'x=1'
{ builtin printf '\n%s %s %s %s\n' transcript-marker SALT1234 0 "$?"; } 2>/dev/null; eval $'cat <<\'EOF\'\nit\'s \\ here\nEOF'



{ builtin printf '\n%s %s %s %s\n' transcript-marker SALT1234 1 "$?"; } 2>/dev/null; eval $'echo $x'
{ builtin printf '\n%s %s %s %s\n' transcript-marker SALT1234 2 "$?"; } 2>/dev/null
)");
  EXPECT_EQ(marked_script(parsed("prose only\n"), kSalt), "");
}

TEST(MarkedScript, SaltsAreLettersAndDigitsOfAFairLength) {
  EXPECT_TRUE(is_valid_marker_salt("SALT1234"));
  EXPECT_TRUE(is_valid_marker_salt(std::string(64, 'a')));
  EXPECT_FALSE(is_valid_marker_salt("SALT123"));
  EXPECT_FALSE(is_valid_marker_salt(std::string(65, 'a')));
  EXPECT_FALSE(is_valid_marker_salt("SALT 1234"));
  EXPECT_FALSE(is_valid_marker_salt("SALT'1234"));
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
  const std::vector<CommandRun> expected = {
      finished({"one"}, 0),
      {{"two"}, false, CommandEnd::Unfinished, 0},
      {{}, false, CommandEnd::NotRun, 0},
      {{}, false, CommandEnd::NotRun, 0},
  };
  EXPECT_EQ(runs, expected);
}

TEST(MarkedScript, SplitsOnlyAtItsOwnMarkersInOrder) {
  const struct {
    const char* what;
    std::string combined;
    std::size_t commands;
    std::vector<CommandRun> runs;
  } table[] = {
      {"no command", "", 0, {}},
      {"nothing printed at all", "", 1, {{{}, false, CommandEnd::Unfinished, 0}}},
      {"a command that prints nothing", "\n" + marker(0, 0), 1, {finished({}, 0)}},
      {"an empty line", "\n\n" + marker(0, 0), 1, {finished({""}, 0)}},
      {"no final line feed", "a\n" + marker(0, 5), 1, {finished({"a"}, 5, true)}},
      {"another salt's marker is output",
       "\n" + marker(0, 0, "OTHER123") + "\n" + marker(0, 1),
       1,
       {finished({"", "transcript-marker OTHER123 0 0"}, 1)}},
      {"a marker of the wrong index is output",
       "\n" + marker(1, 0),
       1,
       {{{"", "transcript-marker SALT1234 1 0"}, false, CommandEnd::Unfinished, 0}}},
      {"a status no shell gives is output",
       "\n" + marker(0, 256) + "\n" + marker(0, 0),
       1,
       {finished({"", "transcript-marker SALT1234 0 256"}, 0)}},
      {"a marker cut before its line feed is not one",
       "\ntranscript-marker SALT1234 0 1",
       1,
       {{{"", "transcript-marker SALT1234 0 1"}, true, CommandEnd::Unfinished, 0}}},
      {"a marker not at a line start is output",
       "x" + marker(0, 0),
       1,
       {{{"xtranscript-marker SALT1234 0 0"}, false, CommandEnd::Unfinished, 0}}},
      {"output after the last marker is the last command's",
       "\n" + marker(0, 0) + "a\n" + marker(1, 0) + "bye\nno feed",
       2,
       {finished({}, 0), finished({"a", "bye", "no feed"}, 0, true)}},
      {"the shell died in the second command",
       "a\n\n" + marker(0, 0) + "b\n",
       3,
       {finished({"a"}, 0),
        {{"b"}, false, CommandEnd::Unfinished, 0},
        {{}, false, CommandEnd::NotRun, 0}}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(split_marked_output(row.combined, kSalt, row.commands), row.runs);
  }
}

}  // namespace
}  // namespace suite
