/*
 * Checks the temporary home directories that make_isolated_home() creates and that normally vanish
 * when their IsolatedHome goes out of scope. The fixture puts suite settings in force that place
 * homes in a scratch directory; a test needing other settings nests a scope of its own before it
 * makes a home. The tests inspect the home on disk while the object lives, then use a copy of its
 * path, or the emptiness of the parent directory, to check what is left afterwards.
 */
#include "suite/homes/isolated_home.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <variant>

#include "runner/core/tree_removal.hpp"
#include "runner/execution/failure.hpp"
#include "suite/homes/settings_file.hpp"
#include "suite/settings/project_paths.hpp"
#include "suite/settings/suite_settings.hpp"
#include "suite/settings/temp_directory.hpp"
#include "testing/as_case.hpp"
#include "testing/fake_environment.hpp"
#include "testing/files.hpp"
#include "testing/normalise.hpp"
#include "testing/scratch_dir.hpp"
#include "testing/suite/suite_settings_scopes.hpp"

namespace suite {
namespace {

namespace test_support = runner::test_support;

namespace fs = std::filesystem;
using runner::test_support::ScratchDir;
using runner::test_support::with_placeholder;
using runner::test_support::without_temp_names;

// Members are built in declaration order and destroyed in reverse, so temp_ must stay above
// homes_, which reads its path; the settings then also end before the directory they point to.
class IsolatedHomeTest : public ::testing::Test {
 protected:
  ScratchDir temp_;
  ScratchDir outside_;  // lies outside temp_
  test_support::ScopedSuiteSettings homes_{test_support::homes_in(temp_.path())};
  test_support::ScopedTool tool_{std::nullopt};
};

TEST_F(IsolatedHomeTest, HoldsOnlyTheSettingsFileNamingTheDefaultTool) {
  const IsolatedHome home = make_isolated_home();
  EXPECT_EQ(home.path().parent_path(), temp_.path());
  EXPECT_EQ(without_temp_names(home.path().filename().string()), ".tmp<random>");
  struct stat info {};
  ASSERT_EQ(stat(home.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  std::vector<fs::path> entries;
  for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
    entries.push_back(fs::relative(entry.path(), home.path()));
  }
  // Directory iteration has no specified order, hence the sort. The listing is recursive, so an
  // extra entry at any depth fails the comparison.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<fs::path>{".ruvize", ".ruvize/settings.json"}));
  EXPECT_EQ(test_support::file_bytes(home.path() / ".ruvize/settings.json"),
            settings_json(path_text(default_tool_path())));
}

// The expected texts pin the JSON escaping. In the third row the ordinary literal "/opt/a\\b/tarv"
// holds one backslash, while the raw string beside it holds two, as JSON needs. The first row
// inserts the default path unescaped, so it relies on a path without quotes or backslashes.
TEST_F(IsolatedHomeTest, SettingsNameTheToolThatTarvBinaryNamesAsItIsGiven) {
  const std::string default_tool = path_text(default_tool_path());
  const struct {
    std::optional<std::string> tarv_binary;
    std::string settings;
  } table[] = {
      {std::nullopt, R"({"env":{"TARV":")" + default_tool + R"(","LIVE":")" + default_tool +
                         R"( live"},"hooks":{}})"},
      {"/opt/other/tarv", R"({"env":{"TARV":"/opt/other/tarv","LIVE":"/opt/other/tarv live"},)"
                          R"("hooks":{}})"},
      {"/opt/a\\b/tarv",
       R"({"env":{"TARV":"/opt/a\\b/tarv","LIVE":"/opt/a\\b/tarv live"},"hooks":{}})"},
      {"/o\"dd/tarv", R"({"env":{"TARV":"/o\"dd/tarv","LIVE":"/o\"dd/tarv live"},"hooks":{}})"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.tarv_binary.value_or("(unset)"));
    const test_support::ScopedTool tool(row.tarv_binary);
    const IsolatedHome home = make_isolated_home();
    EXPECT_EQ(test_support::file_bytes(home.path() / ".ruvize/settings.json"), row.settings);
  }
}

TEST_F(IsolatedHomeTest, TwoHomesAreDistinctAndBothVanish) {
  fs::path first, second;
  {
    const IsolatedHome a = make_isolated_home();
    const IsolatedHome b = make_isolated_home();
    first = a.path();
    second = b.path();
    EXPECT_NE(first, second);
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
}

// A removal that descended into dir-link, or deleted what file-link points to, would lose the
// precious file. The links themselves must go, or temp_ would not end up empty.
TEST_F(IsolatedHomeTest, RemovalNeverFollowsALinkOutOfTheHome) {
  const fs::path outside = outside_.path();
  fs::create_directories(outside / "kept");
  std::ofstream(outside / "kept/precious") << "keep me";
  {
    const IsolatedHome home = make_isolated_home();
    fs::create_directories(home.path() / ".fyr/tarvery/id");
    std::ofstream(home.path() / ".fyr/tarvery/id/inbox") << "message";
    fs::create_directory_symlink(outside / "kept", home.path() / ".fyr/dir-link");
    fs::create_symlink(outside / "kept/precious", home.path() / "file-link");
  }
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
  EXPECT_EQ(test_support::file_bytes(outside / "kept/precious"), "keep me");
}

// With every permission masked, the home is still the owner's alone and usable: its directory
// open to the owner only, the settings readable and writable by the owner.
TEST_F(IsolatedHomeTest, HomeIsOwnerOnlyAndUsableWhateverTheUmask) {
  // The masks are opposite extremes: 0777 strips every permission from whatever is newly created,
  // so a home relying on creation modes alone would be unusable, while 0 strips none, so a home
  // made too open would show.
  for (const mode_t mask : {mode_t{0777}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    const mode_t previous = umask(mask);
    const IsolatedHome home = make_isolated_home();
    // The umask belongs to the whole process, so it is put back as soon as the home exists.
    umask(previous);
    struct stat info {};
    ASSERT_EQ(stat(home.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((home.path() / ".ruvize").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0700, 0700u);
    ASSERT_EQ(stat((home.path() / ".ruvize/settings.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0600, 0600u);
    EXPECT_EQ(test_support::file_bytes(home.path() / ".ruvize/settings.json"),
              settings_json(path_text(default_tool_path())));
  }
}

// Groups are dropped before the user, since a process that has given up root may no longer change
// them. Exit code 2 keeps a failed switch from passing for the expected 0, and _exit skips exit
// handlers and static destructors, so the reset is the only cleanup that runs.
[[noreturn]] void end_home_as_nobody(std::optional<IsolatedHome>& home) {
  constexpr uid_t kNobody = 65534;
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
  home.reset();
  _exit(0);
}

// Root leaves a directory in the home that the unprivileged user cannot empty; the home's end
// as that user names what stays on standard error instead of leaving it silently.
TEST_F(IsolatedHomeTest, WhatTheHomesEndCannotRemoveIsNamedOnStandardError) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to put a directory of another user in a home";
  std::optional<IsolatedHome> home = make_isolated_home();
  const fs::path path = home->path();
  fs::create_directory(path / "theirs");
  std::ofstream(path / "theirs/kept") << "x";
  // Removing an entry takes write permission on the directory holding it. The new owner can
  // therefore delete .ruvize and its file, but "theirs" stays root's: "theirs/kept" is refused,
  // which leaves "theirs" and then the home itself not empty.
  for (const fs::path& mine : {path, path / ".ruvize", path / ".ruvize/settings.json"}) {
    chown(mine.c_str(), 65534, 65534);
  }
  // Lets the unprivileged user reach the home and delete entries beside it, so that only "theirs"
  // stands in the way.
  chmod(temp_.path().c_str(), 0777);
  // The statement runs in a child process, so the home object in this process stays engaged. The
  // pattern is anchored at both ends: three warnings, innermost path first, and nothing else.
  EXPECT_EXIT(end_home_as_nobody(home), ::testing::ExitedWithCode(0),
              "^warning: could not remove " + path.string() +
                  "/theirs/kept: Permission denied\n"
                  "warning: could not remove " +
                  path.string() +
                  "/theirs: Directory not empty\n"
                  "warning: could not remove " +
                  path.string() + ": Directory not empty\n$");
  EXPECT_FALSE(fs::exists(path / ".ruvize"));
}

// The homes go where the settings read at the start say.
SuiteSettings read_homes_dir(const std::map<std::string, std::string>& env) {
  // The streamed message is evaluated only when the check fails; on a variant that holds settings,
  // std::get<std::string> would throw.
  const auto read = read_suite_settings(test_support::environment_of(env));
  EXPECT_TRUE(std::holds_alternative<SuiteSettings>(read)) << std::get<std::string>(read);
  // EXPECT_TRUE lets the function go on, and the fatal ASSERT macros cannot be used where a value
  // is returned, hence the fallback to default settings.
  return std::holds_alternative<SuiteSettings>(read) ? std::get<SuiteSettings>(read)
                                                     : SuiteSettings{};
}

TEST_F(IsolatedHomeTest, RelativeTempDirIsTakenFromTheCurrentDirectory) {
  const test_support::ScopedSuiteSettings settings(
      read_homes_dir({{"TMPDIR", fs::relative(temp_.path(), fs::current_path()).string()}}));
  const IsolatedHome home = make_isolated_home();
  EXPECT_TRUE(home.path().is_absolute());
  EXPECT_TRUE(fs::equivalent(home.path().parent_path(), temp_.path()));
}

// A program in the home that asks where it is gets the path HOME holds, so a transcript reads
// the same whichever way it asks.
TEST_F(IsolatedHomeTest, TheHomeIsNamedByItsRealPathHoweverTheTempDirIsGiven) {
  const fs::path root = fs::canonical(outside_.path());
  fs::create_directories(root / "homes");
  fs::create_directories(root / "other");
  fs::create_directory_symlink(root / "homes", root / "link");
  // Four spellings of one directory, all expected to give root / "homes" as the parent. "other"
  // exists only so that the ".." in the first can be resolved.
  for (const fs::path& temp_dir :
       {root / "other/../homes", root / "homes/", root / "link", root / "./homes"}) {
    SCOPED_TRACE(temp_dir);
    const test_support::ScopedSuiteSettings settings(test_support::homes_in(temp_dir));
    const IsolatedHome home = make_isolated_home();
    EXPECT_EQ(home.path().parent_path(), root / "homes");
    EXPECT_EQ(home.path(), fs::canonical(home.path()));
  }
}

TEST_F(IsolatedHomeTest, TestTargetsOwnTempDirHoldsTheHomesWhateverTmpdirSays) {
  // A build system sets TMPDIR too, to /tmp unless told otherwise.
  const std::optional<std::string> tmpdirs[] = {std::nullopt, "", temp_.path().string()};
  for (const std::optional<std::string>& tmpdir : tmpdirs) {
    SCOPED_TRACE(tmpdir.value_or("unset"));
    std::map<std::string, std::string> env = {{"TEST_TMPDIR", outside_.path().string()}};
    // An unset TMPDIR is left out of the map, which is a different case from an empty one.
    if (tmpdir) env.emplace("TMPDIR", *tmpdir);
    const test_support::ScopedSuiteSettings settings(read_homes_dir(env));
    const IsolatedHome home = make_isolated_home();
    EXPECT_EQ(home.path().parent_path(), outside_.path());
  }
}

// TEST_TMPDIR wins over TMPDIR, and /tmp is the last resort. An empty value counts as unset:
// TEST_TMPDIR "" with TMPDIR "/data/tmp" gives "/data/tmp". A relative value is joined to the
// current directory.
TEST(SystemTempDir, TheTestTargetsOwnThenTmpdirThenTmp) {
  using Env = std::map<std::string, std::string>;
  const fs::path here = fs::current_path();
  const struct {
    Env env;
    fs::path expected;
  } rows[] = {
      {{}, "/tmp"},
      {{{"TMPDIR", "/data/tmp"}}, "/data/tmp"},
      {{{"TMPDIR", "/tmp"}, {"TEST_TMPDIR", "/bazel/tmp"}}, "/bazel/tmp"},
      {{{"TMPDIR", "/data/tmp"}, {"TEST_TMPDIR", ""}}, "/data/tmp"},
      {{{"TEST_TMPDIR", "/bazel/tmp"}}, "/bazel/tmp"},
      {{{"TMPDIR", ""}, {"TEST_TMPDIR", "/bazel/tmp"}}, "/bazel/tmp"},
      {{{"TMPDIR", ""}, {"TEST_TMPDIR", ""}}, "/tmp"},
      {{{"TEST_TMPDIR", "relative/tmp"}}, here / "relative/tmp"},
      {{{"TMPDIR", "relative"}}, here / "relative"},
  };
  for (const auto& row : rows) {
    const runner::EnvLookup env = [&row](const std::string& name) -> std::optional<std::string> {
      const auto found = row.env.find(name);
      if (found == row.env.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(system_temp_dir(env), row.expected) << row.expected;
  }
}

TEST_F(IsolatedHomeTest, UnusableTempDirStopsTheCaseWithTheUnexpectedErrorMessage) {
  const fs::path missing = temp_.path() / "missing";
  const test_support::ScopedSuiteSettings settings(test_support::homes_in(missing));
  try {
    make_isolated_home();
    FAIL() << "the home was made in a directory that does not exist";
  } catch (const runner::FailureStop& stop) {
    EXPECT_EQ(without_temp_names(with_placeholder(stop.message(), temp_.path().string(), "<temp>")),
              "unexpected error: cannot create directory <temp>/missing/.tmp<random>: No such "
              "file or directory");
    // The stop names this file, where make_isolated_home() was called, and not the place that met
    // the error.
    EXPECT_STREQ(stop.where().file, "suite/tests/isolated_home_test.cpp");
  }
}

TEST_F(IsolatedHomeTest, KeptHomesOutliveTheirCaseAndTheCaseNamesThem) {
  const struct {
    KeepHomes keep;
    bool failing;
    bool kept;
  } table[] = {
      {KeepHomes::Never, false, false},  {KeepHomes::Never, true, false},
      {KeepHomes::Failed, false, false}, {KeepHomes::Failed, true, true},
      {KeepHomes::Always, false, true},  {KeepHomes::Always, true, true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::to_string(static_cast<int>(row.keep)) + (row.failing ? " failing" : ""));
    SuiteSettings settings;
    settings.keep_homes = row.keep;
    const test_support::ScopedSuiteSettings scope(settings);
    fs::path path;
    const auto end = test_support::run_as_case("golden_setup", [&] {
      const IsolatedHome home = make_isolated_home();
      path = home.path();
      std::ofstream(home.path() / "left by the tool") << "look at me";
      // Fails while the home is still alive, so its destructor runs during unwinding and has to
      // notice the failure.
      if (row.failing) runner::fail("the case fails");
    });
    EXPECT_EQ(end.stop.has_value(), row.failing);
    EXPECT_EQ(fs::exists(path / "left by the tool"), row.kept);
    const std::string line = "kept home: " + path.string() + "\n";
    if (row.kept) {
      // Below the failure report, when there is one.
      ASSERT_GE(end.printed.size(), line.size());
      EXPECT_EQ(end.printed.substr(end.printed.size() - line.size()), line);
      // find gives the first occurrence; as that is also the last line, the home is named exactly
      // once.
      EXPECT_EQ(end.printed.find("kept home"), end.printed.size() - line.size());
    } else {
      EXPECT_EQ(end.printed.find("kept home"), std::string::npos) << end.printed;
    }
    // Clears kept homes away so that the final emptiness check holds for every row.
    runner::remove_tree(path);
  }
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
}

TEST_F(IsolatedHomeTest, AStopThatWasUnderWayBeforeTheHomeDoesNotCountAsItsCaseFailing) {
  SuiteSettings settings;
  settings.keep_homes = KeepHomes::Failed;
  const test_support::ScopedSuiteSettings scope(settings);
  // A destructor that makes a home while an earlier stop unwinds past it: that home's own case
  // part ends normally, so it goes.
  struct MakesAHomeOnTheWayOut {
    fs::path* made;
    // One exception is already in flight when this home is made, and the same one when it ends.
    // Treating any exception in flight as a failure would wrongly keep the home under
    // KeepHomes::Failed.
    ~MakesAHomeOnTheWayOut() {
      const IsolatedHome home = make_isolated_home();
      *made = home.path();
    }
  };
  fs::path path;
  try {
    const MakesAHomeOnTheWayOut guard{&path};
    throw std::runtime_error("earlier trouble");
  } catch (const std::runtime_error&) {
  }
  // Proves that the destructor ran; with an empty path the next check would pass without testing
  // anything.
  EXPECT_FALSE(path.empty());
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace suite
