// A transcript case's own wiring: the environment its shell gets, and the case body run as the
// runner runs it against fake tools, with its golden files in a scratch directory of its own.
#include "suite/transcripts/transcript_case.hpp"

#include <gtest/gtest.h>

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
#include "testing/suite_settings_scopes.hpp"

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
    settings.tool = test_support::write_script(scratch_.path(), "tarv", tool_body);
    settings.transcript_passed = {"PATH=/usr/local/bin:/usr/bin:/bin"};
    if (output_limit_) settings.tool_output_limit = *output_limit_;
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

// Output cut at the limit says nothing of what the commands printed in full: it neither matches
// nor is written, and the failure says where it was cut (how much was dropped counts the
// markers too).
TEST_F(TranscriptCaseRun, OutputCutAtTheLimitIsNeverWritten) {
  output_limit_ = 4096;
  const test_support::AsCaseEnd end =
      run_case(kChanged, "head -c 10000 /dev/zero | tr '\\0' x", GoldenMode::Overwrite);
  ASSERT_TRUE(end.stop.has_value());
  EXPECT_TRUE(end.stop->starts_with("what the commands of shown/case.t did differs from the file"))
      << *end.stop;
  EXPECT_NE(end.stop->find("\nnote: the output was cut at 4096 bytes (TARV_TOOL_OUTPUT_LIMIT); "),
            std::string::npos)
      << *end.stop;
  EXPECT_TRUE(end.stop->ends_with(" more bytes were not kept")) << *end.stop;
  EXPECT_EQ(test_support::file_bytes(golden_path()), kChanged);
  EXPECT_EQ(log_lines_, "");
}

}  // namespace
}  // namespace suite
