/*
 * Exercises `replace_file_atomically` on real files, with a new scratch directory for a test or a
 * table row. After a write the tests check the bytes and the names left in the directories, and
 * where it matters the permissions, links and old content. The failing calls must throw a
 * `std::system_error` with the right code and leave no temporary file behind.
 */
#include "suite/golden_files/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "runner/core/thread_name.hpp"
#include "testing/files.hpp"
#include "testing/normalise.hpp"
#include "testing/scratch_dir.hpp"

namespace suite {
namespace {

namespace test_support = runner::test_support;

namespace fs = std::filesystem;
using runner::test_support::ScratchDir;

// Lists hidden names too, so a leftover temporary file such as ".f.tmp-..." makes the comparisons
// with exact name lists fail.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator promises no order, so the names are sorted to compare equal with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// With umask 027 a file asked for with 0666 loses group write and all access for others, which
// leaves the 0640 expected below.
TEST(ReplaceFileAtomically, ANewFileTakesTheUmasksPermissions) {
  const ScratchDir scratch;
  // The umask belongs to the whole process, so the old one is put back straight after the call,
  // before any check can leave the test.
  const mode_t old_mask = ::umask(027);
  // The explicit length of 3 keeps the NUL byte and the "b" after it; built from the bare literal,
  // the string would end at "a".
  replace_file_atomically(scratch.path() / "f", std::string("a\0b", 3));
  ::umask(old_mask);
  EXPECT_EQ(test_support::file_bytes(scratch.path() / "f"), std::string("a\0b", 3));
  EXPECT_EQ(test_support::file_mode(scratch.path() / "f"), 0640u);
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"f"});
}

TEST(ReplaceFileAtomically, AReplacedFileKeepsItsPermissionsAndItsOldContentStaysWithOldLinks) {
  const ScratchDir scratch;
  const fs::path file = scratch.path() / "f";
  // The read-only mode 0444 belongs here because replacing a file by rename needs write access to
  // its directory, not to the file itself.
  for (const mode_t mode : {0600u, 0755u, 0444u}) {
    SCOPED_TRACE(mode);
    std::ofstream(file) << "old";
    fs::permissions(file, fs::perms(mode));
    // The hard link is a second name for the old file. Writing in place would show "new" through
    // it, whereas a rename over "f" leaves it at "old".
    fs::create_hard_link(file, scratch.path() / "link");
    replace_file_atomically(file, "new");
    EXPECT_EQ(test_support::file_bytes(file), "new");
    EXPECT_EQ(test_support::file_mode(file), mode);
    // The old file was not written over: a reader that had it open saw it whole.
    EXPECT_EQ(test_support::file_bytes(scratch.path() / "link"), "old");
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"f", "link"}));
    // Both names must go before the next round: creating the hard link again would fail while
    // "link" exists, and the next file should start without the mode of this one.
    fs::remove(scratch.path() / "link");
    fs::remove(file);
  }
}

TEST(ReplaceFileAtomically, NothingPlantedUnderTheNameOfAnEarlierTemporaryFileIsTouched) {
  const ScratchDir scratch;
  const fs::path victim = scratch.path() / "victim";
  std::ofstream(victim) << "someone else's";
  // The name this thread's temporary file would once have had, taken by someone else's link.
  const fs::path planted = scratch.path() / (".f.tmp-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(runner::os_thread_id()));
  // A write that opened this name and followed the link would overwrite "victim". The checks below
  // cover both ways of touching it: replacing the link and changing the file behind it.
  fs::create_symlink(victim, planted);
  replace_file_atomically(scratch.path() / "f", "new");
  EXPECT_EQ(test_support::file_bytes(scratch.path() / "f"), "new");
  EXPECT_TRUE(fs::is_symlink(planted));
  EXPECT_EQ(test_support::file_bytes(victim), "someone else's");
  EXPECT_EQ(names_in(scratch.path()),
            (std::vector<std::string>{planted.filename().string(), "f", "victim"}));
}

// One arrangement of links, with the file that a write through "golden/f" has to reach. In a
// target, "<scratch>" stands for the scratch directory's path, which is known only while the test
// runs.
struct LinkedGoldenFile {
  const char* what;
  /// The links made below the scratch directory, each as its path and its target, as written.
  std::vector<std::pair<std::string, std::string>> links;
  /// Where the bytes written through "golden/f" must land, below the scratch directory.
  const char* written;
  /// Whether that file is there before the write.
  bool exists = true;
};

// A golden file kept elsewhere and linked in stays linked: the file it names gets the bytes,
// written whole in its own directory.
TEST(ReplaceFileAtomically, AGoldenFileThatIsALinkIsWrittenThrough) {
  // A relative target counts from the directory of its own link, not from the current one. In the
  // chain, golden/f leads to golden/sub/g, and from golden/sub the target ../../other/real leads
  // to other/real.
  const LinkedGoldenFile table[] = {
      {"a link to a file in another directory",
       {{"golden/f", "<scratch>/other/real"}},
       "other/real"},
      {"a chain of relative links",
       {{"golden/f", "sub/g"}, {"golden/sub/g", "../../other/real"}},
       "other/real"},
      {"a dangling link", {{"golden/f", "../other/made"}}, "other/made", false},
  };
  for (const LinkedGoldenFile& row : table) {
    SCOPED_TRACE(row.what);
    const ScratchDir scratch;
    fs::create_directories(scratch.path() / "golden/sub");
    fs::create_directories(scratch.path() / "other");
    const fs::path written = scratch.path() / row.written;
    // The dangling row skips this, so the write itself has to create the file. For the others 0640
    // is a mode to be kept through the replacement.
    if (row.exists) {
      std::ofstream(written) << "old";
      fs::permissions(written, fs::perms(0640));
    }
    // A symbolic link can be made before its target exists, so neither the order of the links nor
    // a dangling one matters here.
    for (const auto& [link, target] : row.links) {
      fs::create_symlink(
          test_support::with_placeholder(target, "<scratch>", scratch.path().string()),
          scratch.path() / link);
    }
    replace_file_atomically(scratch.path() / "golden/f", "new");
    EXPECT_EQ(test_support::file_bytes(written), "new");
    if (row.exists) {
      EXPECT_EQ(test_support::file_mode(written), 0640u);
    }
    EXPECT_TRUE(fs::is_symlink(scratch.path() / "golden/f"));
    // Neither the link's directory nor the target's may hold a leftover temporary file after the
    // write.
    EXPECT_EQ(names_in(scratch.path() / "golden"), (std::vector<std::string>{"f", "sub"}));
    EXPECT_EQ(names_in(scratch.path() / "other"),
              std::vector<std::string>{written.filename().string()});
  }
}

TEST(ReplaceFileAtomically, ALoopOfLinksFailsSayingSoAndChangesNothing) {
  const ScratchDir scratch;
  // The two links name each other, so following "a" goes to "b" and back without reaching a file.
  fs::create_symlink("b", scratch.path() / "a");
  fs::create_symlink("a", scratch.path() / "b");
  try {
    replace_file_atomically(scratch.path() / "a", "x");
    // Reached only if the call returns without throwing; it records the failure and leaves the
    // test.
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ELOOP);
    EXPECT_EQ(error.code().message(), "Too many levels of symbolic links");
  }
  EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(fs::read_symlink(scratch.path() / "a"), "b");
}

// Covers a failure before the temporary file exists and one after it has been made, since only the
// second leaves something to remove.
TEST(ReplaceFileAtomically, AFailureNamesItsStepAndLeavesNothingBehind) {
  const ScratchDir scratch;
  try {
    replace_file_atomically(scratch.path() / "missing" / "f", "x");
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
    // Only the start of the message is compared, because the rest of the temporary name is not
    // fixed. The prefix also shows that the temporary file is made in the target's own directory.
    EXPECT_EQ(std::string(error.what())
                  .rfind("cannot create " + scratch.path().string() + "/missing/.f.tmp-", 0),
              0u)
        << error.what();
  }
  // A directory in the way of the rename: the temporary file goes again.
  fs::create_directory(scratch.path() / "d");
  fs::create_directory(scratch.path() / "d" / "inside");
  try {
    replace_file_atomically(scratch.path() / "d", "x");
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    // A plain file cannot be renamed onto a directory, so the call gets as far as its last step
    // before it fails.
    EXPECT_EQ(error.code().value(), EISDIR);
    EXPECT_EQ(std::string(error.what()).rfind("cannot rename ", 0), 0u) << error.what();
  }
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"d"});
}

}  // namespace
}  // namespace suite
