/*
 * Tests the checks that hold a tool's exit code, stdout and stderr against expectations, down to
 * the exact failure text and the effect on the golden files. No tool is run: ToolOutput values are
 * built by hand and passed to a GoldenDir over a scratch directory. Where only the message matters
 * it is caught with stop_message, while most mode tests go through run_as_case to see the printed
 * text as well. The mode comes from a ScopedSuiteSettings, which has to be alive while the checks
 * run. Files written are reported to a GoldenUpdateLog, whose lines the mode fixture collects and
 * which is also tested by itself.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "runner/execution/failure.hpp"
#include "suite/golden_files/accept_command.hpp"
#include "suite/golden_files/golden_dir.hpp"
#include "suite/golden_files/run_verdicts.hpp"
#include "suite/settings/project_paths.hpp"
#include "testing/as_case.hpp"
#include "testing/backtrace_note.hpp"
#include "testing/files.hpp"
#include "testing/normalise.hpp"
#include "testing/scratch_dir.hpp"
#include "testing/stop_message.hpp"
#include "testing/suite/suite_settings_scopes.hpp"

namespace suite {
namespace {

namespace test_support = runner::test_support;

namespace fs = std::filesystem;
using runner::test_support::run_as_case;
using runner::test_support::ScopedSuiteSettings;
using runner::test_support::ScratchDir;
using runner::test_support::stop_message;

// Builds the raw wait status of a normal exit: the code sits in bits 8 to 15 and the low bits,
// which would name a signal, stay zero. Code 2 becomes 512.
ToolOutput exited(int code, std::string out = "", std::string err = "") {
  return ToolOutput{code << 8, std::move(out), std::move(err)};
}

class GoldenChecks : public ::testing::Test {
 protected:
  // Binary mode keeps the bytes as given. The stream is a temporary, so it is flushed and closed
  // when the statement ends, before a check reads the file.
  void write(const std::string& name, std::string_view bytes) {
    std::ofstream(scratch_.path() / name, std::ios::binary) << bytes;
  }
  std::string path_of(const std::string& name) const { return (scratch_.path() / name).string(); }

  ScratchDir scratch_;
  GoldenDir golden_{scratch_.path()};
};

TEST_F(GoldenChecks, ExitCodeMismatchShowsActualLeftAndGoldenRight) {
  write("setup.exitcode", "0\n");
  EXPECT_NO_THROW(golden_.check_exit_code("setup", exited(0)));
  EXPECT_EQ(stop_message([&] { golden_.check_exit_code("setup", exited(2)); }),
            "assertion `left == right` failed: exit code mismatch for setup\n"
            "  left: 2\n"
            " right: 0");
  // -1 stands for a death by a signal, which never passes: a golden -1 would let any tool that
  // crashes or is killed pass.
  write("neg.exitcode", " -1 ");
  EXPECT_EQ(stop_message([&] {
              // A bare 9 is the wait status of a death by signal 9; an exit with code 9 would be 9
              // << 8 = 2304. Both sides show -1, so the failure cannot come from comparing the
              // numbers alone.
              golden_.check_exit_code("neg", ToolOutput{9, "", ""});
            }),
            "assertion `left == right` failed: exit code mismatch for neg\n"
            "  left: -1\n"
            " right: -1");
}

TEST_F(GoldenChecks, UnreadableExitCodeFilesNameTheirFullPath) {
  EXPECT_EQ(stop_message([&] { golden_.exit_code("absent"); }),
            "Failed to read " + path_of("absent.exitcode") + ": No such file or directory");
  // In UTF-8 the byte E9 opens a sequence of three bytes, and nothing follows it, so the file is
  // rejected as text before its 0 is parsed.
  write("latin1.exitcode", "0\xE9");
  EXPECT_EQ(
      stop_message([&] { golden_.exit_code("latin1"); }),
      "Failed to read " + path_of("latin1.exitcode") + ": stream did not contain valid UTF-8");
  fs::create_directory(scratch_.path() / "dir.exitcode");
  EXPECT_EQ(stop_message([&] { golden_.exit_code("dir"); }),
            "Failed to read " + path_of("dir.exitcode") + ": Is a directory");
}

// `make` puts the odd object at the path it is given, and `reason` is the end of the message
// expected when that path is read.
struct NotAFile {
  const char* what;
  std::function<void(const fs::path&)> make;
  const char* reason;
};

// Each stands where a golden file should be; reading any of them must neither block nor take
// what a device would give.
TEST_F(GoldenChecks, GoldenFileThatIsNoRegularFileIsRefusedAtOnce) {
  // An ordinary open of a FIFO for reading waits for a writer, and /dev/zero never comes to an
  // end, so a lost file-type check would show as a hang or an endless read. The link also shows
  // that the target's type counts, not the link's.
  const NotAFile table[] = {
      {"FIFO without a writer", [](const fs::path& at) { mkfifo(at.c_str(), 0600); },
       "not a regular file"},
      {"link to a character device",
       [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }, "not a regular file"},
      {"directory", [](const fs::path& at) { fs::create_directory(at); }, "Is a directory"},
  };
  for (const NotAFile& row : table) {
    SCOPED_TRACE(row.what);
    // Clears what the row before left, since mkfifo, create_symlink and create_directory do not
    // replace an existing entry. remove_all accepts a missing path and removes a link without
    // touching its target.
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
  // White space around the number is dropped first, so a file of blanks counts as empty and not as
  // an invalid digit.
  write("empty.exitcode", " \n");
  EXPECT_EQ(stop_message([&] { golden_.exit_code("empty"); }),
            "unexpected error: exit code file holds no number (empty)");
  // The literal is split because a hex escape takes all the hex digits that follow: joined, \xBF
  // and 0 would be read as one escape. The byte order mark is not skipped as white space is, so it
  // fails as a digit.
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
  // Stands for 5 bytes the tool wrote beyond those kept. The note gives the size of the kept part
  // as the place of the cut, here 2 bytes.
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
  // The carriage return (13) is compared like any other byte; line ends are not normalised.
  EXPECT_EQ(stop_message([&] { golden_.check_stdout("list_empty", exited(0, "a\r\n")); }),
            "assertion `left == right` failed\n"
            "  left: [97, 13, 10]\n"
            " right: [97, 10]");
  write("blank.stdout", "");
  EXPECT_NO_THROW(golden_.check_stdout("blank", exited(0)));
  // Bytes are listed as unsigned values, so FF shows as 255 and not as -1.
  EXPECT_EQ(stop_message([&] { golden_.check_stdout("blank", exited(0, "\xFF")); }),
            "assertion `left == right` failed\n"
            "  left: [255]\n"
            " right: []");
}

/// The list of `count` bytes `byte`, of which only the first 64 KiB are shown.
std::string cut_list(char byte, std::size_t count) {
  // `count` has to be at least this large, or the unsigned subtraction below wraps round.
  constexpr std::size_t kShown = 64 * 1024;
  const std::string shown = byte_list(std::string(kShown, byte));
  // Takes the closing bracket off the full list and puts the ellipsis before a new one. For a
  // count of 65546 the text ends in ", ...] (10 more bytes not shown)".
  return shown.substr(0, shown.size() - 1) + ", ...] (" + std::to_string(count - kShown) +
         " more bytes not shown)";
}

// However much the tool wrote, a failure quotes the first 64 KiB of each output (and of the
// golden file) and counts what it leaves out.
TEST_F(GoldenChecks, FailuresQuoteTheFirstSixtyFourKibibytesOfEachOutput) {
  constexpr std::size_t kWritten = 64 * 1024 + 10;
  // The golden file is one byte longer than the output, so the two sides leave out different
  // numbers, 11 and 10, and a count taken from the wrong side would show.
  write("long.stdout", std::string(kWritten + 1, 'n'));
  EXPECT_EQ(
      stop_message([&] { golden_.check_stdout("long", exited(0, std::string(kWritten, 'y'))); }),
      "assertion `left == right` failed\n"
      "  left: " +
          cut_list('y', kWritten) + "\n right: " + cut_list('n', kWritten + 1));

  ToolOutput cut = exited(0, std::string(kWritten, 'y'));
  // Two separate cuts now apply: 10 of the kept 65546 bytes are not quoted, and 5 more were never
  // kept. The message has to report both.
  cut.stdout_dropped = 5;
  EXPECT_EQ(stop_message([&] { golden_.check_stdout("long", cut); }),
            "assertion `left == right` failed\n"
            "  left: " +
                cut_list('y', kWritten) + "\n right: " + cut_list('n', kWritten + 1) +
                "\nnote: the output was cut at 65546 bytes (TARV_TOOL_OUTPUT_LIMIT); 5 more "
                "bytes were not kept");

  // The stderr holds 65546 bytes and the 12 of READY:testid, 65558 in all; less the 65536 shown,
  // 22 remain. The marker sought is in lower case, so the search fails even though the other
  // spelling is there.
  EXPECT_EQ(stop_message([&] {
              check_stderr_contains(exited(0, "", std::string(kWritten, 'e') + "READY:testid"),
                                    "ready:testid", "got: ");
            }),
            "got: " + std::string(64 * 1024, 'e') + "\n(22 more bytes not shown)");
}

TEST_F(GoldenChecks, MarkerIsACaseSensitiveSubstringOfTheDecodedStderr) {
  // The byte FF is no valid UTF-8 and decodes to one replacement character, which must not keep
  // the marker after it from being found.
  const ToolOutput output = exited(0, "", "noise\xFF READY:testid more");
  EXPECT_NO_THROW(check_stderr_contains(output, "READY:testid", "unused: "));
  // The last argument is put before the decoded stderr as it stands: it names READY:testid
  // although the marker sought here is in lower case.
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
  // A tool that started is handed back whatever its exit code, here 3; judging the code is left to
  // check_exit_code.
  EXPECT_EQ(require_launched(exited(3, "o"), "unused").stdout_bytes, "o");
}

TEST_F(GoldenChecks, StopsCarryTheCallersLocation) {
  // The stop is caught by hand because its location is needed, not its message. The expected line
  // is counted back from __LINE__ to the exit_code call, so adding or removing a line between the
  // two breaks the test.
  try {
    golden_.exit_code("absent");
    FAIL() << "no stop";
  } catch (const runner::FailureStop& stop) {
    EXPECT_STREQ(stop.where().file, "suite/tests/golden_checks_test.cpp");
    EXPECT_EQ(stop.where().line, static_cast<std::uint32_t>(__LINE__ - 4));
  }
}

TEST_F(GoldenChecks, ExistsAtAcceptsFilesDirectoriesAndLinksToThem) {
  fs::create_directory(scratch_.path() / "ready");
  EXPECT_TRUE(exists_at(scratch_.path() / "ready"));
  fs::create_symlink(scratch_.path() / "ready", scratch_.path() / "link");
  EXPECT_TRUE(exists_at(scratch_.path() / "link"));
  // The link itself exists but its target does not, so the check follows links and reports what
  // they lead to.
  fs::create_symlink(scratch_.path() / "gone", scratch_.path() / "dangling");
  EXPECT_FALSE(exists_at(scratch_.path() / "dangling"));
  EXPECT_FALSE(exists_at(scratch_.path() / "ready/below/nothing"));
}

/// The golden checks under each `TARV_GOLDEN` mode, on a scratch golden directory holding
/// list_empty.stdout ("old\n", mode 0640) and list_empty.exitcode ("0\n").
class GoldenModes : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_golden_files();
    // Has to come before a check stops: the tests compare the printed text whole and expect no
    // backtrace note in it.
    test_support::spend_backtrace_note();
  }

  void reset_golden_files() {
    // Removes pending .new files as well as golden ones, so a test that calls this again for each
    // table row starts from the same two files.
    for (const auto& entry : fs::directory_iterator(scratch_.path())) fs::remove(entry.path());
    std::ofstream(golden_path("list_empty.stdout"), std::ios::binary) << "old\n";
    std::ofstream(golden_path("list_empty.exitcode"), std::ios::binary) << "0\n";
    // Set explicitly so that the mode does not depend on the umask of the test run.
    fs::permissions(golden_path("list_empty.stdout"), fs::perms(0640));
    log_lines_.clear();
  }

  fs::path golden_path(const std::string& name) const { return scratch_.path() / name; }

  /// Runs the stdout and exit-code checks of list_empty in `mode` as the case does, for a tool
  /// that printed `out` and exited with `code`.
  test_support::AsCaseEnd check_list(GoldenMode mode, std::string out, int code = 0) {
    SuiteSettings settings;
    settings.golden = mode;
    // Has to outlive the run_as_case call below, as the checks run under the mode set here. The
    // settings start from defaults, not from those in force.
    const ScopedSuiteSettings scope(settings);
    const ToolOutput output = exited(code, std::move(out));
    return run_as_case("golden_list_empty", [&] {
      // The exit code comes first, so when it stops the case the output is not checked at all.
      // Several tests rely on this order.
      golden_.check_exit_code("list_empty", output);
      golden_.check_stdout("list_empty", output);
    });
  }

  /// The printed text with what changes between runs and machines replaced: the scratch
  /// directory, thread ids, and the lines and columns of the checks in this file.
  std::string normalised(std::string printed) const {
    printed =
        test_support::with_placeholder(std::move(printed), scratch_.path().string(), "<golden>");
    printed = test_support::without_columns(test_support::without_thread_ids(std::move(printed)));
    // Only lines in this file are replaced, so an edit that moves the checks does not change the
    // expected text.
    return test_support::without_lines_in(std::move(printed), "suite/tests/golden_checks_test.cpp");
  }

  ScratchDir scratch_;
  std::string log_lines_;
  // The callback writes to log_lines_, which is therefore declared before it, and golden_ comes
  // last because it is built with this log.
  GoldenUpdateLog log_{[this](std::string_view line) { log_lines_ += line; }};
  GoldenDir golden_{scratch_.path(), log_};
};

TEST_F(GoldenModes, CheckShowsTheDiffAndTheCommandThatAcceptsBeforeTheStop) {
  const auto end = check_list(GoldenMode::Check, "old\nnew\n");
  EXPECT_EQ(end.stop,
            "assertion `left == right` failed\n"
            "  left: [111, 108, 100, 10, 110, 101, 119, 10]\n"
            " right: [111, 108, 100, 10]");
  // The hunk header sets one golden line against two actual ones: "old" is kept and "new" added.
  // The diff and the command come before the stop's own report, which opens with an empty line.
  EXPECT_EQ(normalised(end.printed),
            "--- <golden>/list_empty.stdout\n"
            "+++ actual\n"
            "@@ -1,1 +1,2 @@\n"
            " old\n"
            "+new\n"
            "accept this result with: " +
                overwrite_command("golden_list_empty") +
                "\n"
                "\n"
                "thread 'golden_list_empty' (<tid>) panicked at "
                "suite/tests/golden_checks_test.cpp:<line>:<col>:\n"
                "assertion `left == right` failed\n"
                "  left: [111, 108, 100, 10, 110, 101, 119, 10]\n"
                " right: [111, 108, 100, 10]\n");
  EXPECT_EQ(log_lines_, "");
  EXPECT_EQ(test_support::file_bytes(golden_path("list_empty.stdout")), "old\n");
}

TEST_F(GoldenModes, CheckNamesTheCommandBeforeAnExitCodeMismatchOrAMissingFile) {
  const std::string accept = "accept this result with: " + overwrite_command("golden_list_empty");
  auto end = check_list(GoldenMode::Check, "old\n", 2);
  EXPECT_EQ(end.stop,
            "assertion `left == right` failed: exit code mismatch for list_empty\n"
            "  left: 2\n"
            " right: 0");
  // Cuts the text just before the stop's report. What is left is the command alone, so a wrong
  // exit code prints no diff.
  EXPECT_EQ(end.printed.substr(0, end.printed.find("\nthread '")), accept + "\n");

  // The exit code now holds, so the run gets as far as reading the missing file. Check mode
  // reports it and does not create it.
  fs::remove(golden_path("list_empty.stdout"));
  end = check_list(GoldenMode::Check, "new\n");
  EXPECT_EQ(end.stop, "Failed to read " + golden_path("list_empty.stdout").string() +
                          ": No such file or directory");
  EXPECT_EQ(end.printed.substr(0, end.printed.find("\nthread '")), accept + "\n");
}

TEST_F(GoldenModes, AcceptCommandNamesTheToolAsTheSettingsWereGivenIt) {
  SuiteSettings settings;
  settings.tool_as_given = "other/tarv";
  const ScopedSuiteSettings scope(settings);
  // Exit code 2 against the golden 0 makes the check fail, which is what gets the command printed.
  const ToolOutput output = exited(2, "old\n");
  const auto end =
      run_as_case("golden_list_empty", [&] { golden_.check_exit_code("list_empty", output); });
  EXPECT_TRUE(end.printed.starts_with(
      "accept this result with: TARV_BINARY=other/tarv TARV_GOLDEN=overwrite "))
      << end.printed;
}

TEST_F(GoldenModes, OverwriteRewritesWhatDoesNotHoldAndTheChecksPass) {
  // A missing file and one without a number are treated like a mismatch and rewritten. In the last
  // row the output still equals "old\n", so only the exit-code file is written.
  const struct {
    const char* what;
    std::function<void(const fs::path& dir)> prepare;
    int code;
    std::string out;
    const char* written;  // the files rewritten, in the order the checks ran
  } table[] = {
      {"both hold", [](const fs::path&) {}, 0, "old\n", ""},
      {"other output", [](const fs::path&) {}, 0, "new\r\n", "list_empty.stdout"},
      {"other exit code and output", [](const fs::path&) {}, 7, "",
       "list_empty.exitcode list_empty.stdout"},
      {"no golden files",
       [](const fs::path& dir) {
         fs::remove(dir / "list_empty.exitcode");
         fs::remove(dir / "list_empty.stdout");
       },
       3, "x", "list_empty.exitcode list_empty.stdout"},
      {"no number in the exit-code file",
       [](const fs::path& dir) { std::ofstream(dir / "list_empty.exitcode") << "zero"; }, 0,
       "old\n", "list_empty.exitcode"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    reset_golden_files();
    row.prepare(scratch_.path());
    const auto end = check_list(GoldenMode::Overwrite, row.out, row.code);
    EXPECT_EQ(end.stop, std::nullopt);
    EXPECT_EQ(end.printed, "");
    std::string expected_log;
    // The names are separated by spaces, so an empty `written` gives no names and the log is
    // expected to be empty.
    std::istringstream written(row.written);
    for (std::string name; written >> name;) {
      expected_log += "wrote " + golden_path(name).string() + "\n";
    }
    EXPECT_EQ(log_lines_, expected_log);
    // The code is stored in decimal with a newline, so the 7 of the third row becomes "7\n".
    EXPECT_EQ(test_support::file_bytes(golden_path("list_empty.exitcode")),
              std::to_string(row.code) + "\n");
    EXPECT_EQ(test_support::file_bytes(golden_path("list_empty.stdout")), row.out);
    // What was written holds on the next run, which writes nothing.
    log_lines_.clear();
    EXPECT_EQ(check_list(GoldenMode::Check, row.out, row.code).stop, std::nullopt);
    EXPECT_EQ(log_lines_, "");
  }
}

TEST_F(GoldenModes, OverwriteReplacesTheFileWholeAndKeepsItsPermissions) {
  fs::permissions(golden_path("list_empty.exitcode"), fs::perms(0600));
  // A second name for the old file: rewriting in place would change what it shows.
  fs::create_hard_link(golden_path("list_empty.stdout"), scratch_.path() / "old_stdout");
  // Exit code 1 and the new output both differ from the golden files, so this one run replaces
  // both and puts both modes to the test.
  EXPECT_EQ(check_list(GoldenMode::Overwrite, "new\n", 1).stop, std::nullopt);
  EXPECT_EQ(test_support::file_bytes(scratch_.path() / "old_stdout"), "old\n");
  EXPECT_EQ(test_support::file_mode(golden_path("list_empty.stdout")), 0640u);
  EXPECT_EQ(test_support::file_mode(golden_path("list_empty.exitcode")), 0600u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scratch_.path())) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so the names are sorted before comparing. The exact list also
  // shows that replacing the files leaves no temporary file behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"list_empty.exitcode", "list_empty.stdout", "old_stdout"}));
}

TEST_F(GoldenModes, OverwriteLeavesMarkersAndOtherChecksFailing) {
  SuiteSettings settings;
  settings.golden = GoldenMode::Overwrite;
  const ScopedSuiteSettings scope(settings);
  // A marker is given in the code and has no golden file, so overwrite mode has nothing to rewrite
  // and the check stops as usual.
  EXPECT_EQ(stop_message([] {
              check_stderr_contains(exited(0, "", "nothing"), "READY:testid",
                                    "setup stderr should contain 'READY:testid', got: ");
            }),
            "setup stderr should contain 'READY:testid', got: nothing");
  EXPECT_EQ(log_lines_, "");
}

TEST_F(GoldenModes, AFileThatCannotBeWrittenStopsTheCase) {
  // The directory is never created, and the checks do not create it either, so the write fails.
  const GoldenDir nowhere(scratch_.path() / "missing", log_);
  SuiteSettings settings;
  settings.golden = GoldenMode::Overwrite;
  const ScopedSuiteSettings scope(settings);
  EXPECT_EQ(stop_message([&] { nowhere.check_stdout("list_empty", exited(0, "x")); }),
            "Failed to write " + (scratch_.path() / "missing/list_empty.stdout").string() +
                ": No such file or directory");
  settings.golden = GoldenMode::New;
  // Opened inside the overwrite scope. The .new suffix in the message below shows that the inner
  // mode is the one in force.
  const ScopedSuiteSettings new_scope(settings);
  EXPECT_EQ(stop_message([&] { nowhere.check_exit_code("list_empty", exited(1)); }),
            "Failed to write " + (scratch_.path() / "missing/list_empty.exitcode.new").string() +
                ": No such file or directory");
  // A file is logged only once it is written, so the two failed attempts leave no line.
  EXPECT_EQ(log_lines_, "");
}

TEST_F(GoldenModes, NewWritesPendingFilesBesideAndFailsAsCheckDoes) {
  // The output holds but the exit code does not, so the pending file gets the actual 4 while the
  // golden file keeps its 0.
  auto end = check_list(GoldenMode::New, "old\n", 4);
  EXPECT_EQ(end.stop,
            "assertion `left == right` failed: exit code mismatch for list_empty\n"
            "  left: 4\n"
            " right: 0");
  const fs::path pending_code = golden_path("list_empty.exitcode.new");
  EXPECT_EQ(normalised(end.printed.substr(0, end.printed.find("\nthread '"))),
            "pending result written to <golden>/list_empty.exitcode.new; accept it with: make "
            "accept\n");
  EXPECT_EQ(test_support::file_bytes(pending_code), "4\n");
  EXPECT_EQ(test_support::file_bytes(golden_path("list_empty.exitcode")), "0\n");
  EXPECT_EQ(log_lines_, "wrote " + pending_code.string() + "\n");

  // The exit code accepted by hand, the output differs next.
  fs::rename(pending_code, golden_path("list_empty.exitcode"));
  log_lines_.clear();
  // With 4 now the golden exit code, the first check holds and the run reaches the output. A run
  // stops at its first mismatch, so differences in both files take two rounds to accept.
  end = check_list(GoldenMode::New, "new\n", 4);
  EXPECT_EQ(end.stop,
            "assertion `left == right` failed\n"
            "  left: [110, 101, 119, 10]\n"
            " right: [111, 108, 100, 10]");
  EXPECT_EQ(normalised(end.printed.substr(0, end.printed.find("\nthread '"))),
            "--- <golden>/list_empty.stdout\n"
            "+++ actual\n"
            "@@ -1,1 +1,1 @@\n"
            "-old\n"
            "+new\n"
            "pending result written to <golden>/list_empty.stdout.new; accept it with: make "
            "accept\n");
  EXPECT_EQ(test_support::file_bytes(golden_path("list_empty.stdout.new")), "new\n");
  EXPECT_EQ(test_support::file_bytes(golden_path("list_empty.stdout")), "old\n");
  EXPECT_EQ(log_lines_, "wrote " + golden_path("list_empty.stdout.new").string() + "\n");
}

TEST_F(GoldenModes, ACheckThatHoldsRemovesItsOwnPendingFileOnly) {
  // The third file belongs to another case and must survive both runs, since a check clears just
  // the pending file for the name and kind it compared.
  for (const char* name :
       {"list_empty.stdout.new", "list_empty.exitcode.new", "setup.exitcode.new"}) {
    std::ofstream(golden_path(name)) << "pending";
  }
  // The exit code holds, the output does not: only the exit code's pending file is stale.
  EXPECT_NE(check_list(GoldenMode::Check, "other\n").stop, std::nullopt);
  EXPECT_FALSE(fs::exists(golden_path("list_empty.exitcode.new")));
  EXPECT_TRUE(fs::exists(golden_path("list_empty.stdout.new")));
  // Now the output holds too, so its pending file goes as well. This happens in check mode, which
  // leaves the golden files alone but does remove stale pending ones.
  EXPECT_EQ(check_list(GoldenMode::Check, "old\n").stop, std::nullopt);
  EXPECT_FALSE(fs::exists(golden_path("list_empty.stdout.new")));
  EXPECT_TRUE(fs::exists(golden_path("setup.exitcode.new")));
}

TEST(GoldenUpdateLog, NamesEachFileAndClosesWithTheCountOfTheMode) {
  std::string lines;
  GoldenUpdateLog log([&lines](std::string_view line) { lines += line; });
  EXPECT_EQ(log.closing_line(GoldenMode::Overwrite),
            "TARV_GOLDEN=overwrite wrote 0 golden files\n");
  log.record("/g/setup.exitcode");
  EXPECT_EQ(lines, "wrote /g/setup.exitcode\n");
  EXPECT_EQ(log.closing_line(GoldenMode::Overwrite), "TARV_GOLDEN=overwrite wrote 1 golden file\n");
  // The log counts recorded paths whatever their kind. The mode matters only to closing_line,
  // which words the same count differently and gives no line at all for Check.
  log.record("/g/list_empty.stdout.new");
  EXPECT_EQ(log.count(), 2u);
  EXPECT_EQ(log.closing_line(GoldenMode::New),
            "TARV_GOLDEN=new wrote 2 pending golden files; `make accept` moves them over the "
            "golden files\n");
  EXPECT_EQ(log.closing_line(GoldenMode::Check), std::nullopt);
}

TEST(GoldenUpdateLog, TheProcessLogWritesToDescriptorTwoPastTheCasesCapture) {
  ScratchDir scratch;
  const fs::path file = scratch.path() / "stderr";
  // Keeps the real stderr so that it can be put back after the run.
  const int saved = ::dup(STDERR_FILENO);
  const int redirected = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(redirected, 0);
  ::dup2(redirected, STDERR_FILENO);
  ::close(redirected);
  // The log is shared by the whole process and may already hold records from earlier tests, so the
  // count is compared with this value and not with 1.
  const std::size_t before = golden_update_log().count();
  const auto end =
      run_as_case("golden_setup", [] { golden_update_log().record("/g/setup.exitcode"); });
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  // The checks wait until descriptor 2 is restored, so nothing they write can land in the file. An
  // empty `printed` together with the line in the file shows that the log went past the capture.
  EXPECT_EQ(end.printed, "");
  EXPECT_EQ(test_support::file_bytes(file), "wrote /g/setup.exitcode\n");
  EXPECT_EQ(golden_update_log().count(), before + 1);
}

TEST(GoldenDirLocation, IsBelowTheProjectsTestsDirectory) {
  EXPECT_EQ(golden_dir().path(), project_dir() / "tests/golden/tarv");
  // Needs the real project tree on disk, as it looks for an actual golden file and not one made by
  // a fixture.
  EXPECT_TRUE(fs::exists(golden_dir().path() / "setup.exitcode"));
}

}  // namespace
}  // namespace suite
