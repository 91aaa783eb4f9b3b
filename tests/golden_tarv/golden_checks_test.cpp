/*
 * Tests the golden checks without starting a tool: each test hands them a ToolOutput made by hand
 * and, where a golden file matters, one written into a scratch directory. A check that should stop
 * runs inside stop_message, which returns the text of the stop, so whole failure messages are
 * compared and a change of wording breaks these tests. Checks that should pass are wrapped in
 * EXPECT_NO_THROW, because a stop is an exception. Only the last test looks at the project's real
 * golden directory.
 */
#include "tests/golden_tarv/golden_checks.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "runner/execution/failure.hpp"
#include "testing/fake_tools.hpp"
#include "testing/stop_message.hpp"
#include "tests/golden_tarv/project_paths.hpp"

namespace suite {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::stop_message;

// Builds the output of a run that ended by itself. The first field is a wait status, which keeps
// the exit code in its second byte: code 2 is stored as 512, and the zero low byte means that no
// signal ended the run.
ToolOutput exited(int code, std::string out = "", std::string err = "") {
  return ToolOutput{code << 8, std::move(out), std::move(err)};
}

// GoogleTest makes a new fixture for each test, so golden files written by one test are not there
// for the next.
class GoldenChecks : public ::testing::Test {
 protected:
  void write(const std::string& name, std::string_view bytes) {
    std::ofstream(scratch_.path() / name, std::ios::binary) << bytes;
  }
  std::string path_of(const std::string& name) const { return (scratch_.path() / name).string(); }

  ScratchDir scratch_;
  // Must stay below scratch_: members are initialized in the order of declaration, and this one
  // takes its path from the scratch directory.
  GoldenDir golden_{scratch_.path()};
};

TEST_F(GoldenChecks, ExitCodeMismatchShowsActualLeftAndGoldenRight) {
  write("setup.exitcode", "0\n");
  EXPECT_NO_THROW(golden_.check_exit_code("setup", exited(0)));
  EXPECT_EQ(stop_message([&] { golden_.check_exit_code("setup", exited(2)); }),
            "assertion `left == right` failed: exit code mismatch for setup\n"
            "  left: 2\n"
            " right: 0");
  // Blanks around the number are accepted. The raw status 9 has a signal number in its low bits
  // and no exit code, and such a run is compared as -1.
  write("neg.exitcode", " -1 ");
  EXPECT_NO_THROW(golden_.check_exit_code("neg", ToolOutput{9, "", ""}));  // killed by a signal
}

TEST_F(GoldenChecks, UnreadableExitCodeFilesNameTheirFullPath) {
  EXPECT_EQ(stop_message([&] { golden_.exit_code("absent"); }),
            "Failed to read " + path_of("absent.exitcode") + ": No such file or directory");
  // In UTF-8 the byte 0xE9 must be followed by two more, so the text is ill-formed. The message
  // shows that this is found before the number is parsed.
  write("latin1.exitcode", "0\xE9");
  EXPECT_EQ(
      stop_message([&] { golden_.exit_code("latin1"); }),
      "Failed to read " + path_of("latin1.exitcode") + ": stream did not contain valid UTF-8");
  fs::create_directory(scratch_.path() / "dir.exitcode");
  EXPECT_EQ(stop_message([&] { golden_.exit_code("dir"); }),
            "Failed to read " + path_of("dir.exitcode") + ": Is a directory");
}

// One row of the table below: `what` names it in a failure's trace, `make` puts the object at the
// given path, and `reason` is how the stop message must end.
struct NotAFile {
  const char* what;
  std::function<void(const fs::path&)> make;
  const char* reason;
};

// Each stands where a golden file should be; reading any of them must neither block nor take
// what a device would give.
TEST_F(GoldenChecks, GoldenFileThatIsNoRegularFileIsRefusedAtOnce) {
  // Opening the FIFO in blocking mode would wait for a writer, and reading /dev/zero would never
  // reach an end. The link is followed when opened, so the device behind it is what gets judged.
  const NotAFile table[] = {
      {"FIFO without a writer", [](const fs::path& at) { mkfifo(at.c_str(), 0600); },
       "not a regular file"},
      {"link to a character device",
       [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }, "not a regular file"},
      {"directory", [](const fs::path& at) { fs::create_directory(at); }, "Is a directory"},
  };
  for (const NotAFile& row : table) {
    SCOPED_TRACE(row.what);
    // Each row uses the same two names, so what the row before left must go first. For a link,
    // remove_all takes away the link and not its target; on the first row there is nothing to
    // remove.
    fs::remove_all(scratch_.path() / "odd.exitcode");
    fs::remove_all(scratch_.path() / "odd.stdout");
    row.make(scratch_.path() / "odd.exitcode");
    row.make(scratch_.path() / "odd.stdout");
    EXPECT_EQ(stop_message([&] { golden_.exit_code("odd"); }),
              "Failed to read " + path_of("odd.exitcode") + ": " + row.reason);
    EXPECT_EQ(stop_message([&] { golden_.check_stdout("odd", exited(0)); }),
              "Failed to read " + path_of("odd.stdout") + ": " + row.reason);
  }
}

TEST_F(GoldenChecks, ExitCodeFileWithoutANumberIsAnUnexpectedError) {
  // A file of blanks alone counts as empty, not as an invalid digit.
  write("empty.exitcode", " \n");
  EXPECT_EQ(stop_message([&] { golden_.exit_code("empty"); }),
            "unexpected error: exit code file holds no number (empty)");
  // A byte order mark is valid UTF-8, so the file passes that check and fails only as a number.
  // The literal is in two parts because a hex escape takes in every hex digit after it: "\xBF0"
  // would be read as one escape.
  write("bom.exitcode",
        "\xEF\xBB\xBF"
        "0");
  EXPECT_EQ(stop_message([&] { golden_.exit_code("bom"); }),
            "unexpected error: exit code file holds no number (invalid digit)");
}

TEST_F(GoldenChecks, MissingGoldenFileIsReportedOnlyWhenTheCheckRuns) {
  // The golden output is read only by the standard-output check, never before.
  EXPECT_EQ(stop_message([&] { golden_.check_stdout("none", exited(0)); }),
            "Failed to read " + path_of("none.stdout") + ": No such file or directory");
}

// Output cut at the limit cannot be known to match, even when the part kept equals the golden
// bytes: the check fails and says where the output was cut.
TEST_F(GoldenChecks, StdoutCutAtTheLimitNeverMatchesAndTheFailureSaysSo) {
  write("cut.stdout", "ab");
  ToolOutput output = exited(0, "ab");
  // The two kept bytes equal the golden ones, so this count alone makes the check fail. The note
  // gives the kept size, 2, as the place of the cut.
  output.stdout_dropped = 5;
  EXPECT_EQ(stop_message([&] { golden_.check_stdout("cut", output); }),
            "assertion `left == right` failed\n"
            "  left: [97, 98]\n"
            " right: [97, 98]\n"
            "note: the output was cut at 2 bytes (TARV_TOOL_OUTPUT_LIMIT); 5 more bytes were not "
            "kept");
}

TEST_F(GoldenChecks, StdoutComparesBytesAndShowsBothAsLists) {
  write("list_empty.stdout", "a\n");
  EXPECT_NO_THROW(golden_.check_stdout("list_empty", exited(0, "a\n")));
  EXPECT_EQ(stop_message([&] { golden_.check_stdout("list_empty", exited(0, "a\r\n")); }),
            "assertion `left == right` failed\n"
            "  left: [97, 13, 10]\n"
            " right: [97, 10]");
  // An empty golden file is a valid expectation and matches a run without output. The byte 0xFF
  // appears as 255, neither negative nor replaced, since standard output is not decoded.
  write("blank.stdout", "");
  EXPECT_NO_THROW(golden_.check_stdout("blank", exited(0)));
  EXPECT_EQ(stop_message([&] { golden_.check_stdout("blank", exited(0, "\xFF")); }),
            "assertion `left == right` failed\n"
            "  left: [255]\n"
            " right: []");
}

TEST_F(GoldenChecks, MarkerIsACaseSensitiveSubstringOfTheDecodedStderr) {
  // No UTF-8 text can hold 0xFF, so it is decoded to U+FFFD, the bytes EF BF BD expected below;
  // the marker after it is still found.
  const ToolOutput output = exited(0, "", "noise\xFF READY:testid more");
  EXPECT_NO_THROW(check_stderr_contains(output, "READY:testid", "unused: "));
  EXPECT_EQ(stop_message([&] {
              check_stderr_contains(output, "ready:testid",
                                    "setup stderr should contain 'READY:testid', got: ");
            }),
            "setup stderr should contain 'READY:testid', got: noise\xEF\xBF\xBD READY:testid more");
}

TEST_F(GoldenChecks, LaunchErrorStopsWithTheRunsMessage) {
  EXPECT_EQ(stop_message([] {
              require_launched(LaunchError{"cannot start /x: No such file or directory"},
                               "failed to run tarv.sh list");
            }),
            "failed to run tarv.sh list: cannot start /x: No such file or directory");
  // Only a failed launch stops here. A run that ended with code 3 did start, so its output comes
  // back untouched.
  EXPECT_EQ(require_launched(exited(3, "o"), "unused").stdout_bytes, "o");
}

TEST_F(GoldenChecks, StopsCarryTheCallersLocation) {
  // Catches the stop itself because stop_message returns only the text. The expected line is
  // counted back from __LINE__: the exit_code call stands four lines above that expectation, so
  // adding or removing a line between the two breaks the test.
  try {
    golden_.exit_code("absent");
    FAIL() << "no stop";
  } catch (const runner::FailureStop& stop) {
    EXPECT_STREQ(stop.where().file, "tests/golden_tarv/golden_checks_test.cpp");
    EXPECT_EQ(stop.where().line, static_cast<std::uint32_t>(__LINE__ - 4));
  }
}

TEST_F(GoldenChecks, ExistsAtAcceptsFilesDirectoriesAndLinksToThem) {
  fs::create_directory(scratch_.path() / "ready");
  EXPECT_TRUE(exists_at(scratch_.path() / "ready"));
  fs::create_symlink(scratch_.path() / "ready", scratch_.path() / "link");
  EXPECT_TRUE(exists_at(scratch_.path() / "link"));
  // The target is never created; since links are followed, the link itself does not count as
  // something that exists.
  fs::create_symlink(scratch_.path() / "gone", scratch_.path() / "dangling");
  EXPECT_FALSE(exists_at(scratch_.path() / "dangling"));
  EXPECT_FALSE(exists_at(scratch_.path() / "ready/below/nothing"));
}

TEST(GoldenDirLocation, IsBelowTheProjectsTestsDirectory) {
  EXPECT_EQ(golden_dir().path(), project_dir() / "tests/golden/tarv");
  // The comparison above uses project_dir on both sides and would hold for a wrong directory too;
  // finding a real golden file shows that the path leads to the project.
  EXPECT_TRUE(fs::exists(golden_dir().path() / "setup.exitcode"));
}

}  // namespace
}  // namespace suite
