// A transcript case's own wiring: the environment its shell gets, and the case body run as the
// runner runs it against fake tools, with its golden files in a scratch directory of its own.
#include "suite/transcripts/transcript_case.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "suite/golden_files/accept_command.hpp"
#include "testing/as_case.hpp"
#include "testing/backtrace_note.hpp"
#include "testing/fake_tools.hpp"
#include "testing/files.hpp"
#include "testing/normalise.hpp"
#include "testing/scratch_dir.hpp"
#include "testing/suite/suite_settings_scopes.hpp"

namespace suite {
namespace {

namespace fs = std::filesystem;
namespace test_support = runner::test_support;
using test_support::ScopedSuiteSettings;
using test_support::ScratchDir;

std::string entries_of(const std::vector<std::pair<std::string, std::string>>& env) {
  std::string text;
  for (const auto& [name, value] : env) text += name + "=" + value + "\n";
  return text;
}

TEST(TranscriptEnvironment, IsTheFixedListThenTheHomeThenWhatTheSuitePasses) {
  SuiteSettings settings;
  settings.transcript_passed = {"PATH=/usr/bin:/bin", "EXTRA=a=b"};
  const ScopedSuiteSettings scope(settings);
  EXPECT_EQ(entries_of(transcript_environment("/h", "/x/tarv")),
            "LANG=C.UTF-8\n"
            "LC_ALL=C.UTF-8\n"
            "TZ=UTC\n"
            "TERM=dumb\n"
            "COLUMNS=80\n"
            "LINES=24\n"
            "NO_COLOR=1\n"
            "HOME=/h\n"
            "USERPROFILE=/h\n"
            "FYR_HOME=/h/.fyr\n"
            "TARV=/x/tarv\n"
            "LIVE=/x/tarv live\n"
            "PATH=/usr/bin:/bin\n"
            "EXTRA=a=b\n");
}

// The developer who names a variable means its value, even one the suite would fix (the
// locale, the terminal); the settings refuse the names of the home's and the tool's own.
TEST(TranscriptEnvironment, PassedValuesWinOverTheFixedOnes) {
  SuiteSettings settings;
  settings.transcript_passed = {"PATH=/bin", "TZ=Europe/Berlin", "LC_ALL=de_DE.UTF-8"};
  const ScopedSuiteSettings scope(settings);
  EXPECT_EQ(entries_of(transcript_environment("/h", "/x/tarv")),
            "LANG=C.UTF-8\n"
            "TERM=dumb\n"
            "COLUMNS=80\n"
            "LINES=24\n"
            "NO_COLOR=1\n"
            "HOME=/h\n"
            "USERPROFILE=/h\n"
            "FYR_HOME=/h/.fyr\n"
            "TARV=/x/tarv\n"
            "LIVE=/x/tarv live\n"
            "PATH=/bin\n"
            "TZ=Europe/Berlin\n"
            "LC_ALL=de_DE.UTF-8\n");
}

/// A transcript whose tool has since changed: its third and fourth commands differ, the pattern
/// lines hold.
constexpr std::string_view kChanged =
    "What a changed tool does to a transcript.\n"
    "\n"
    "  $ tarv version\n"
    "  tarv [0-9]+ (re)\n"
    "  $ tarv greet\n"
    "  hello * (glob)\n"
    "  $ tarv list\n"
    "  alpha\n"
    "  beta\n"
    "  $ tarv gone\n"
    "  gone\n";

constexpr std::string_view kChangedTool =
    "case \"$1\" in\n"
    "version) echo 'tarv 42' ;;\n"
    "greet) echo 'hello world' ;;\n"
    "list) echo alpha; echo gamma ;;\n"
    "gone) exit 3 ;;\n"
    "esac";

class TranscriptCaseRun : public ::testing::Test {
 protected:
  TranscriptCaseRun() {
    fs::create_directories(homes_dir());
    fs::create_directories(golden_path().parent_path());
    test_support::spend_backtrace_note();
  }

  /// Runs the transcript `text`, written to the scratch golden directory as "case.t", as the
  /// case golden_case in `mode`, against a tool whose shell body is `tool_body`.
  test_support::AsCaseEnd run_case(std::string_view text, std::string_view tool_body,
                                   GoldenMode mode) {
    std::ofstream(golden_path(), std::ios::binary | std::ios::trunc) << text;
    return rerun_case(tool_body, mode);
  }

  /// As `run_case`, with the file as it is now.
  test_support::AsCaseEnd rerun_case(std::string_view tool_body, GoldenMode mode) {
    SuiteSettings settings = test_support::homes_in(homes_dir());
    settings.golden = mode;
    settings.tool = tool_override_ ? *tool_override_
                                   : test_support::write_script(scratch_.path(), "tarv", tool_body);
    settings.transcript_passed = {"PATH=/usr/local/bin:/usr/bin:/bin"};
    if (output_limit_) settings.tool_output_limit = *output_limit_;
    if (timeout_) settings.tool_timeout = *timeout_;
    const ScopedSuiteSettings scope(settings);
    const TranscriptFile file{"golden_case", golden_path(), "shown/case.t"};
    auto end =
        test_support::run_as_case("golden_case", [&] { run_transcript_case(file, golden_); });
    EXPECT_TRUE(fs::is_empty(homes_dir())) << "a home was left";
    return end;
  }

  fs::path golden_path() const { return scratch_.path() / "golden" / "case.t"; }
  fs::path homes_dir() const { return scratch_.path() / "homes"; }

  ScratchDir scratch_;
  std::optional<std::size_t> output_limit_;
  std::optional<std::chrono::milliseconds> timeout_;
  std::optional<fs::path> tool_override_;
  std::string log_lines_;
  GoldenUpdateLog log_{[this](std::string_view line) { log_lines_ += line; }};
  GoldenDir golden_{golden_path().parent_path(), log_};
};

TEST_F(TranscriptCaseRun, AMismatchShowsTheDiffAndTheAcceptLineAndStopsAtTheFirstDifference) {
  const test_support::AsCaseEnd end = run_case(kChanged, kChangedTool, GoldenMode::Check);
  EXPECT_EQ(end.stop, "what the commands of shown/case.t did differs from the file");
  EXPECT_EQ(test_support::without_thread_ids(end.printed),
            "--- shown/case.t\n"
            "+++ shown/case.t (actual)\n"
            "@@ -6,6 +6,6 @@\n"
            "   hello * (glob)\n"
            "   $ tarv list\n"
            "   alpha\n"
            "-  beta\n"
            "+  gamma\n"
            "   $ tarv gone\n"
            "-  gone\n"
            "+  [3]\n"
            "accept this result with: " +
                overwrite_command("golden_case") +
                "\n"
                "\n"
                "thread 'golden_case' (<tid>) panicked at shown/case.t:7:1:\n"
                "what the commands of shown/case.t did differs from the file\n");
  EXPECT_EQ(test_support::file_bytes(golden_path()), kChanged);
  EXPECT_EQ(log_lines_, "");
}

TEST_F(TranscriptCaseRun, OverwriteRewritesWhatDifferedAndKeepsThePatternLinesThatHold) {
  const test_support::AsCaseEnd end = run_case(kChanged, kChangedTool, GoldenMode::Overwrite);
  EXPECT_EQ(end.stop, std::nullopt) << end.printed;
  EXPECT_EQ(test_support::file_bytes(golden_path()),
            "What a changed tool does to a transcript.\n"
            "\n"
            "  $ tarv version\n"
            "  tarv [0-9]+ (re)\n"
            "  $ tarv greet\n"
            "  hello * (glob)\n"
            "  $ tarv list\n"
            "  alpha\n"
            "  gamma\n"
            "  $ tarv gone\n"
            "  [3]\n");
  EXPECT_EQ(log_lines_, "wrote " + golden_path().string() + "\n");
  // What was written holds against the same tool.
  const test_support::AsCaseEnd again = rerun_case(kChangedTool, GoldenMode::Check);
  EXPECT_EQ(again.stop, std::nullopt) << again.printed;
}

// The project's own transcript, copied: only the command whose output changed is rewritten, and
// every other line, "(glob)" and "(re)" ones too, stays as it was written.
TEST_F(TranscriptCaseRun, OverwriteOfACopiedTranscriptChangesOnlyTheCommandThatChanged) {
  const std::string original = test_support::file_bytes(golden_dir().path() / "refusals.t");
  const std::string before = "  NO_PERCH:nobody\n  [1]\n";
  const std::string after = "  NOBODY_HERE:nobody\n  [4]\n";
  ASSERT_NE(original.find(before), std::string::npos) << original;
  ASSERT_NE(original.find(" (glob)\n"), std::string::npos) << original;
  ASSERT_NE(original.find(" (re)\n"), std::string::npos) << original;
  const std::string changed_tool =
      "[ \"$1\" = deliver ] && { echo \"NOBODY_HERE:$2\"; exit 4; }\nexec " +
      shell_quote(TARV_STAND_IN_PATH) + " \"$@\"";
  const test_support::AsCaseEnd end = run_case(original, changed_tool, GoldenMode::Overwrite);
  EXPECT_EQ(end.stop, std::nullopt) << end.printed;
  std::string expected = original;
  expected.replace(expected.find(before), before.size(), after);
  EXPECT_EQ(test_support::file_bytes(golden_path()), expected);
}

// A shell killed from below left no transcript of what the tool does: nothing is written, and
// nothing is offered to accept.
TEST_F(TranscriptCaseRun, ARunEndedByASignalIsNeverWritten) {
  const test_support::AsCaseEnd end = run_case(
      kChanged, "[ \"$1\" = list ] && kill -KILL $PPID\necho 'tarv 42'", GoldenMode::Overwrite);
  ASSERT_TRUE(end.stop.has_value());
  EXPECT_EQ(*end.stop, "what the commands of shown/case.t did differs from the file");
  EXPECT_NE(end.printed.find("the tool was ended by signal 9 (SIGKILL): a run that did not "
                             "finish by itself is never accepted\n"),
            std::string::npos)
      << end.printed;
  EXPECT_EQ(end.printed.find("accept this result"), std::string::npos) << end.printed;
  EXPECT_EQ(test_support::file_bytes(golden_path()), kChanged);
  EXPECT_EQ(log_lines_, "");
}

// A tool that a signal ended inside the shell leaves bash's word of it (with a process id) and a
// status past 128: not what the tool does, so not offered or written. Said with its own status
// line, the same end is what the transcript means, and holds.
TEST_F(TranscriptCaseRun, ACommandEndedByASignalIsNeverWrittenUnlessTheFileSaysSo) {
  const std::string_view killing = "[ \"$1\" = list ] && kill -KILL $$\necho 'tarv 42'";
  const test_support::AsCaseEnd end = run_case(kChanged, killing, GoldenMode::Overwrite);
  ASSERT_TRUE(end.stop.has_value());
  EXPECT_NE(end.printed.find("panicked at shown/case.t:7:1:\n"), std::string::npos) << end.printed;
  EXPECT_NE(end.printed.find("shown/case.t:7: the command ended with status 137, as one ended by "
                             "SIGKILL does: a run that did not finish by itself is never "
                             "accepted\n"),
            std::string::npos)
      << end.printed;
  EXPECT_EQ(end.printed.find("accept this result"), std::string::npos) << end.printed;
  EXPECT_EQ(test_support::file_bytes(golden_path()), kChanged);
  EXPECT_EQ(log_lines_, "");

  const test_support::AsCaseEnd meant = run_case(
      "  $ tarv list >/dev/null 2>&1\n"
      "  [137]\n",
      killing, GoldenMode::Check);
  EXPECT_FALSE(meant.stop.has_value()) << meant.printed;
}

// Output cut at the limit says nothing of what the commands printed in full: the run is stopped
// there, nothing is compared or written, and the failure names the command that was running.
TEST_F(TranscriptCaseRun, OutputCutAtTheLimitIsNeverWritten) {
  output_limit_ = 4096;
  const test_support::AsCaseEnd end =
      run_case(kChanged, "head -c 10000 /dev/zero | tr '\\0' x", GoldenMode::Overwrite);
  EXPECT_EQ(end.stop,
            "the output of shown/case.t passed 4096 bytes (TARV_TOOL_OUTPUT_LIMIT) while the "
            "command on line 3 ran, and the run was stopped there: output cut short is never held "
            "against the file or written");
  EXPECT_NE(end.printed.find("panicked at shown/case.t:3:1:\n"), std::string::npos) << end.printed;
  EXPECT_EQ(test_support::file_bytes(golden_path()), kChanged);
  EXPECT_EQ(log_lines_, "");
}

// A shell that ended before every command ran leaves nothing to stand for the commands after
// it: a rewrite would erase their expectations, so no mode writes anything, and the failure
// says from which line on the commands did not run.
TEST_F(TranscriptCaseRun, AShellThatEndsEarlyIsNeverWrittenUnderAnyMode) {
  const struct {
    const char* what;
    std::string_view transcript;
    int ended_at;
    int next;
  } table[] = {
      {"exit in the middle",
       "  $ echo one\n  one\n  $ echo two; exit 3\n  two\n  [3]\n  $ echo three\n  three\n", 3, 6},
      {"set -e and a failure",
       "  $ set -e\n  $ false\n  [1]\n  $ echo after\n  after\n  $ echo end\n  end\n", 2, 4},
      {"the output sent away", "  $ exec >/dev/null 2>&1\n  $ echo after\n  after\n", 1, 2},
  };
  for (const auto& row : table) {
    for (const GoldenMode mode : {GoldenMode::Overwrite, GoldenMode::New, GoldenMode::Check}) {
      SCOPED_TRACE(std::string(row.what) + " in mode " + std::to_string(static_cast<int>(mode)));
      const test_support::AsCaseEnd end = run_case(row.transcript, "true", mode);
      EXPECT_EQ(end.stop, "the commands of shown/case.t from line " + std::to_string(row.next) +
                              " on did not run");
      EXPECT_NE(end.printed.find("shown/case.t:" + std::to_string(row.ended_at) +
                                 ": the shell ended, or its output went elsewhere, while this "
                                 "command ran: the commands from line " +
                                 std::to_string(row.next) +
                                 " on did not run or were not seen, and a rewrite would erase "
                                 "their expectations, so nothing is written\n"),
                std::string::npos)
          << end.printed;
      EXPECT_NE(
          end.printed.find("panicked at shown/case.t:" + std::to_string(row.ended_at) + ":1:"),
          std::string::npos)
          << end.printed;
      EXPECT_EQ(end.printed.find("accept this result"), std::string::npos) << end.printed;
      EXPECT_EQ(test_support::file_bytes(golden_path()), row.transcript);
      EXPECT_FALSE(fs::exists(pending_path(golden_path())));
      EXPECT_EQ(log_lines_, "");
    }
  }
}

// The shell's own status is its last command's: a last command that ends the shell ended with
// the status it gave.
TEST_F(TranscriptCaseRun, ALastCommandThatEndsTheShellHoldsWithItsStatus) {
  const test_support::AsCaseEnd end = run_case(
      "  $ echo one\n  one\n  $ echo bye; exit 3\n  bye\n  [3]\n", "true", GoldenMode::Check);
  EXPECT_EQ(end.stop, std::nullopt) << end.printed;
}

// The script's own directory is no place of the transcript's: the shell starts in the home with
// no directory to go back to.
TEST_F(TranscriptCaseRun, TheShellStartsInTheHomeWithNoDirectoryToGoBackTo) {
  const test_support::AsCaseEnd end = run_case(
      "  $ pwd; echo \"${OLDPWD-none}\"; cd - 2>&1\n  @CASE_HOME@\n  none\n"
      "  case.t: line 1: cd: OLDPWD not set\n  [1]\n",
      "true", GoldenMode::Check);
  EXPECT_EQ(end.stop, std::nullopt) << end.printed;
}

// The script goes to bash as a file: a transcript far past what one argument may hold runs.
TEST_F(TranscriptCaseRun, ATranscriptOfAnySizeRuns) {
  std::string transcript = "  $ wc -c <<'EOF'\n";
  const std::string line(98, 'x');
  constexpr std::size_t kLines = 4200;  // some 410 KiB of here-document
  for (std::size_t i = 0; i < kLines; ++i) transcript += "  > " + line + "\n";
  transcript += "  > EOF\n  " + std::to_string(kLines * (line.size() + 1)) + "\n";
  const test_support::AsCaseEnd end = run_case(transcript, "true", GoldenMode::Check);
  EXPECT_EQ(end.stop, std::nullopt) << end.printed;
}

// Bash's messages name the transcript and the line, also those raised inside the tarv function.
TEST_F(TranscriptCaseRun, BashNamesTheTranscriptAndTheLineInsideTheToolFunctionToo) {
  tool_override_ = scratch_.path() / "missing";
  const test_support::AsCaseEnd end = run_case(
      "  $ true\n"
      "  $ nosuch\n"
      "  case.t: line 2: nosuch: command not found\n"
      "  [127]\n"
      "  $ tarv list\n"
      "  case.t: line 1: @TARV_BINARY@: No such file or directory\n"
      "  [127]\n",
      "", GoldenMode::Check);
  EXPECT_EQ(end.stop, std::nullopt) << end.printed;
}

// A flood is refused as soon as it passes the limit: the tool is stopped there rather than read
// to its end, so its cost is bounded by the limit, whatever it would write.
TEST_F(TranscriptCaseRun, AFloodIsStoppedAtTheLimit) {
  output_limit_ = 1024 * 1024;
  const fs::path finished = scratch_.path() / "finished";
  const test_support::AsCaseEnd end =
      run_case("  $ echo one\n  one\n  $ tarv flood\n",
               "head -c 1000000000 /dev/zero\ntouch " + shell_quote(finished.native()),
               GoldenMode::Overwrite);
  EXPECT_EQ(end.stop,
            "the output of shown/case.t passed 1048576 bytes (TARV_TOOL_OUTPUT_LIMIT) while the "
            "command on line 3 ran, and the run was stopped there: output cut short is never held "
            "against the file or written");
  EXPECT_FALSE(fs::exists(finished)) << "the flood was read to its end";
  EXPECT_EQ(log_lines_, "");
}

// A tool that takes the shell's tokens through /proc and prints markers with them to make its
// failure read as a success is seen: nothing is compared or written.
TEST_F(TranscriptCaseRun, ATakenTokenCannotForgeTheEndOfACommand) {
  constexpr std::string_view kForged = "  $ tarv forge\n  $ echo after\n  after\n";
  const test_support::AsCaseEnd end =
      run_case(kForged,
               "for fd in /proc/$PPID/fd/*; do\n"
               "  [ \"${fd##*/}\" -ge 3 ] && timeout 1 cat \"$fd\"\n"
               "done 2>/dev/null | grep -E '^[A-Za-z0-9]{20}$' | while read -r token; do\n"
               "  printf '\\ntranscript-marker %s 0\\n' \"$token\"\n"
               "  [ -z \"$first\" ] && { echo after; first=1; }\n"
               "done\n"
               "exit 1",
               GoldenMode::Overwrite);
  EXPECT_EQ(end.stop,
            "something the commands of shown/case.t ran took the shell's end-of-command tokens or "
            "printed a marker twice: how each command ended cannot be trusted, so nothing is "
            "compared or written");
  EXPECT_EQ(test_support::file_bytes(golden_path()), kForged);
  EXPECT_EQ(log_lines_, "");
}

// A transcript that runs out of time is stopped at the command that was running, with what that
// command printed; no message shows the script the suite made of the file.
TEST_F(TranscriptCaseRun, ATimeoutNamesTheCommandThatWasRunning) {
  timeout_ = std::chrono::milliseconds(300);
  const test_support::AsCaseEnd end = run_case(
      "  $ echo one\n  one\n  $ echo two; printf 'half'; tarv wait\n  $ echo three\n  three\n",
      "exec sleep 30", GoldenMode::Overwrite);
  EXPECT_EQ(end.stop,
            "the command on line 3 of shown/case.t timed out after 300 ms (TARV_TOOL_TIMEOUT) and "
            "was stopped\n"
            "what it printed until then:\n"
            "two\n"
            "half");
  EXPECT_NE(end.printed.find("panicked at shown/case.t:3:1:"), std::string::npos) << end.printed;
  EXPECT_EQ(end.printed.find("__tarv"), std::string::npos) << end.printed;
  EXPECT_EQ(end.printed.find("eval"), std::string::npos) << end.printed;
  EXPECT_EQ(log_lines_, "");
}

}  // namespace
}  // namespace suite
