// The case bodies run in-process against the stand-in tool and against fake tools that each
// break one expectation.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "runner/execution/failure.hpp"
#include "suite/entry/golden_registry.hpp"
#include "suite/homes/settings_file.hpp"
#include "suite/settings/project_paths.hpp"
#include "testing/fake_tools.hpp"
#include "testing/files.hpp"
#include "testing/scratch_dir.hpp"
#include "testing/suite/suite_settings_scopes.hpp"

namespace suite {
namespace {

namespace test_support = runner::test_support;

namespace fs = std::filesystem;
using runner::test_support::ScratchDir;
using runner::test_support::write_script;

/// How a body ended: passed, or stopped with a message.
struct Ending {
  bool passed = false;
  std::string message;
};

// Looks the case up by name and calls its entry in the test process. A returned failure text and a
// thrown FailureStop both end as `passed` false with that text, while other exceptions go on to
// GoogleTest. An unknown name fails the test and gives an Ending with an empty message.
Ending run_case(std::string_view name) {
  for (const runner::TestCase* test : golden_registry()) {
    if (test->descriptor.name != name) continue;
    try {
      const std::optional<std::string> failure = std::get<runner::TestEntry>(test->entry)();
      return {!failure.has_value(), failure.value_or("")};
    } catch (const runner::FailureStop& stop) {
      return {false, stop.message()};
    }
  }
  ADD_FAILURE() << "no case " << name;
  return {};
}

// Every case runs with its homes in a directory of its own, which must be empty afterwards.
class GoldenCases : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(std::filesystem::is_empty(temp_.path())) << "a home was left";
  }

  /// Points TARV_BINARY at a fake tool with `body` for the rest of the test.
  void use_fake(std::string_view body) {
    // The script goes to tools_, because a file in temp_ would fail the empty-directory check.
    // emplace ends the scope of an earlier fake before it opens the new one, so a test may call
    // this repeatedly.
    tool_.emplace(write_script(tools_.path(), "tarv", body).string());
  }

  // Declaration order matters: homes_ takes its path from temp_, and destruction runs backwards,
  // so tool_ and homes_ end their scopes before the directories go.
  ScratchDir temp_;
  ScratchDir tools_;
  test_support::ScopedSuiteSettings homes_{test_support::homes_in(temp_.path())};
  std::optional<test_support::ScopedTool> tool_;
};

TEST_F(GoldenCases, DirectCasesPassAgainstTheStandIn) {
  tool_.emplace(TARV_STAND_IN_PATH);
  for (const char* name :
       {"golden_cleanup_session_empty", "golden_list_empty", "golden_session_resume_empty",
        "golden_setup", "golden_stop_all", "golden_stop_nonexistent", "golden_unknown_cmd"}) {
    const Ending ending = run_case(name);
    EXPECT_TRUE(ending.passed) << name << ": " << ending.message;
  }
}

/// A fake tool that breaks one expectation of a case, and the message the case stops with.
struct BrokenExpectation {
  const char* what;
  const char* body;
  const char* case_name;
  std::string message;
};

TEST_F(GoldenCases, EachBrokenExpectationStopsTheCaseWithItsExactMessage) {
  // The golden_setup rows show the order of its checks: the first prints the right marker yet
  // stops at exit code 2, and the last gets past exit code and marker but creates no file. The
  // octal bytes 377 and 300 are each invalid in UTF-8 and become one EF BF BD apiece. The flood
  // puts 4000000 bytes on each stream, so a reader that drained only one would leave the tool
  // blocked on the other.
  const BrokenExpectation table[] = {
      {"wrong exit code stops at the exit-code check", "echo READY:testid >&2; exit 2",
       "golden_setup",
       "assertion `left == right` failed: exit code mismatch for setup\n"
       "  left: 2\n"
       " right: 0"},
      {"a child killed by a signal has exit code -1", "kill -KILL $$",
       "golden_cleanup_session_empty",
       "assertion `left == right` failed: exit code mismatch for cleanup_session_empty\n"
       "  left: -1\n"
       " right: 0"},
      {"a missing marker shows the whole stderr", "printf 'READY:other\\n' >&2", "golden_setup",
       "setup stderr should contain 'READY:testid', got: READY:other\n"},
      {"a marker is matched with its case", "printf 'STOPPED:NOSUCHID' >&2",
       "golden_stop_nonexistent",
       "stop_nonexistent stderr should contain 'STOPPED:nosuchid', got: STOPPED:NOSUCHID"},
      {"the ready file must exist", "echo READY:testid >&2", "golden_setup",
       "assertion failed: home.path().join(\".fyr/tarvery/testid/ready\").exists()"},
      {"an unknown command needs the usage", "echo \"tarv: no command $1\" >&2; exit 2",
       "golden_unknown_cmd",
       "unknown_cmd stderr should contain 'Usage:', got: tarv: no command foobar\n"},
      {"an unknown command needs the word", "echo 'Usage: tarv' >&2; exit 2", "golden_unknown_cmd",
       "unknown_cmd stderr should mention 'foobar', got: Usage: tarv\n"},
      {"ill-formed stderr is shown with replacement characters",
       R"(printf 'No online\377\300 listeners' >&2)", "golden_list_empty",
       "list_empty stderr should contain the LIST-05 hint, got: "
       "No online\xEF\xBF\xBD\xEF\xBF\xBD listeners"},
      {"the list output must match the golden bytes", "printf 'a\\r\\n'", "golden_list_empty",
       "assertion `left == right` failed\n"
       "  left: [97, 13, 10]\n"
       " right: []"},
      {"a flood on both streams is read to the end",
       "head -c 4000000 /dev/zero >&2; head -c 4000000 /dev/zero; exit 1", "golden_stop_all",
       "assertion `left == right` failed: exit code mismatch for stop_all\n"
       "  left: 1\n"
       " right: 0"},
  };
  for (const BrokenExpectation& row : table) {
    SCOPED_TRACE(row.what);
    use_fake(row.body);
    EXPECT_EQ(run_case(row.case_name).message, row.message);
    // Checked per row, so that a leftover home is traced to the fake that caused it.
    EXPECT_TRUE(fs::is_empty(temp_.path())) << "a home was left";
  }
}

TEST_F(GoldenCases, ReadyFileMayBeADirectory) {
  // The case looks for .fyr/tarvery/testid/ready below its home, and FYR_HOME is that home's .fyr,
  // so the directory made here stands at the path checked.
  use_fake(R"(mkdir -p "$FYR_HOME/tarvery/testid/ready"; echo READY:testid >&2)");
  EXPECT_TRUE(run_case("golden_setup").passed);
}

TEST_F(GoldenCases, ToolThatCannotStartStopsWithTheLaunchMessage) {
  const fs::path missing = tools_.path() / "missing";
  tool_.emplace(missing.string());
  EXPECT_EQ(run_case("golden_setup").message, "failed to run tarv.sh setup testid: cannot start " +
                                                  missing.string() + ": No such file or directory");
  tool_.emplace("");
  EXPECT_EQ(run_case("golden_stop_all").message,
            "failed to run tarv.sh stop --all: cannot start : No such file or directory");
}

TEST_F(GoldenCases, ToolSeesItsHomeEnvironmentAndSettingsFile) {
  const fs::path record = tools_.path() / "record";
  // The record gets 13 lines: two arguments and five variables from printf, five from ls (a
  // heading and an entry for each directory, with a blank line between) and one from cat.
  use_fake(R"(printf '%s\n' "$@" "$HOME" "$USERPROFILE" "$FYR_HOME" "$TARV" "$LIVE" > "$RECORD"
ls -A "$HOME" "$HOME/.ruvize" >> "$RECORD"
cat "$HOME/.ruvize/settings.json" >> "$RECORD")");
  // Built from the settings in force after use_fake, with RECORD added for the script. Being
  // local, it ends before the fixture's own scopes do.
  const test_support::ScopedSuiteSettings recording(
      test_support::with_tool_variable(suite_settings(), "RECORD", record.string()));
  EXPECT_TRUE(run_case("golden_stop_all").passed);

  std::istringstream lines(test_support::file_bytes(record));
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 13u) << test_support::file_bytes(record);
  // The name of the home is not known beforehand, so it is taken from the record, checked to lie
  // directly in temp_, and then used to build the other expected lines.
  const std::string home = got[2];
  const std::string tool = (tools_.path() / "tarv").string();
  EXPECT_EQ(fs::path(home).parent_path(), temp_.path());
  EXPECT_EQ(got, (std::vector<std::string>{
                     "stop", "--all", home, home, home + "/.fyr", tool, tool + " live", home + ":",
                     ".ruvize", "", home + "/.ruvize:", "settings.json", settings_json(tool)}));
}

TEST_F(GoldenCases, DeliverPipelinesRunTheToolUnderTest) {
  const fs::path record = tools_.path() / "record";
  // read takes one line of standard input, so setup and stop record an empty message. The record
  // is appended to, because each command starts the script anew. A deliver succeeds only for
  // recvr; another target gets NO_PERCH and exit code 1.
  use_fake(R"(read -r message || true
printf '%s|%s|%s|%s\n' "$0" "$*" "$message" "$TARV" >> "$RECORD"
case "$1" in
  deliver) if [ "$2" = recvr ]; then echo SENT:recvr >&2; else echo NO_PERCH:$2 >&2; exit 1; fi ;;
esac)");
  const test_support::ScopedSuiteSettings recording(
      test_support::with_tool_variable(suite_settings(), "RECORD", record.string()));
  for (const char* name : {"golden_deliver", "golden_deliver_no_target"}) {
    const Ending ending = run_case(name);
    EXPECT_TRUE(ending.passed) << name << ": " << ending.message;
  }
  const std::string tool = (tools_.path() / "tarv").string();
  // The fields are the tool's path, its arguments, the message and TARV. golden_deliver gives the
  // first three lines and golden_deliver_no_target the fourth, so the order of the loop above
  // fixes the order here.
  EXPECT_EQ(test_support::file_bytes(record),
            tool + "|setup recvr||" + tool + "\n" +                            //
                tool + "|deliver recvr senderid|hello world|" + tool + "\n" +  //
                tool + "|stop recvr||" + tool + "\n" +                         //
                tool + "|deliver nosuchid fromid|msg|" + tool + "\n");
}

}  // namespace
}  // namespace suite
