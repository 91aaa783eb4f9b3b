/*
 * Checks a file that is made under a hidden name beside its target, written through a descriptor,
 * and then either renamed over the target or removed when the object is destroyed. The tests judge
 * it by what remains in the fixture's scratch directory, so a leftover temporary shows up as an
 * extra entry. Failures to create or rename must arrive as IoError with both the system code and
 * the text naming the paths.
 */
#include "runner/core/temporary_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "testing/files.hpp"
#include "testing/scratch_dir.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

struct TemporaryFileTest : testing::Test {
  /// The names in the scratch directory, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so sorting is what makes comparison with a literal
    // list reliable.
    std::sort(names.begin(), names.end());
    return names;
  }

  test_support::ScratchDir dir_;
  // Built from `dir_`, so it must stay declared after it. The path is not created here; a test
  // that needs something there makes it.
  fs::path target_ = dir_.path() / "test.xml";
};

/// Whether `name` is ".test.xml.tmp-" and twelve letters or digits.
bool is_temporary_name(const std::string& name) {
  const std::string stem = ".test.xml.tmp-";
  return name.size() == stem.size() + 12 && name.starts_with(stem) &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; });
}

TEST_F(TemporaryFileTest, NamesAreHiddenBesideTheTargetAndNeverTheSameTwice) {
  // One thread of one process asks twice for the same target: nothing it is has a say.
  const TemporaryFile first(target_, 0666, "cannot create ");
  // Both objects are alive together, so the two names must differ while both files exist.
  const TemporaryFile second(target_, 0666, "cannot create ");
  EXPECT_NE(first.path(), second.path());
  for (const TemporaryFile* file : {&first, &second}) {
    EXPECT_EQ(file->path().parent_path(), dir_.path());
    EXPECT_TRUE(is_temporary_name(file->path().filename().string())) << file->path();
    // `symlink_status` does not follow links, so a symbolic link under that name would fail here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file->path())));
  }
  EXPECT_EQ(entries().size(), 2U);
  EXPECT_FALSE(fs::exists(target_));
}

TEST_F(TemporaryFileTest, RenamedFileTakesTheTargetsPlaceWithItsBytes) {
  test_support::write_file(target_, "the previous content");
  {
    TemporaryFile file(target_, 0666, "cannot create ");
    write_all(file.fd(), "new content", "cannot write");
    EXPECT_EQ(test_support::file_bytes(target_), "the previous content");
    file.rename_onto_target("cannot close");
    EXPECT_EQ(file.fd(), -1);
  }
  // The inner scope has ended, so this also shows that destruction after a rename leaves the
  // target alone.
  EXPECT_EQ(test_support::file_bytes(target_), "new content");
  EXPECT_EQ(entries(), std::vector<std::string>{"test.xml"});
}

TEST_F(TemporaryFileTest, FileThatNeverReachesTheTargetIsRemoved) {
  {
    const TemporaryFile file(target_, 0666, "cannot create ");
    write_all(file.fd(), "half", "cannot write");
  }
  EXPECT_TRUE(entries().empty());
}

TEST_F(TemporaryFileTest, NewFileHasTheModeLessTheUmask) {
  // The mask belongs to the whole process, hence its restoration right after creation. 0666
  // without the bits of 027 is 0640.
  const mode_t old_mask = ::umask(027);
  const TemporaryFile file(target_, 0666, "cannot create ");
  ::umask(old_mask);
  EXPECT_EQ(test_support::file_mode(file.path()), 0640U);
}

TEST_F(TemporaryFileTest, CreationThatFailsNamesTheNameItTried) {
  const fs::path missing = dir_.path() / "missing" / "test.xml";
  try {
    const TemporaryFile file(missing, 0666, "cannot create the file ");
    ADD_FAILURE() << "a file in a missing directory was created";
  } catch (const IoError& error) {
    EXPECT_EQ(error.os_code(), ENOENT);
    const std::string prefix = "cannot create the file " + missing.parent_path().string() + "/";
    ASSERT_TRUE(error.context().starts_with(prefix)) << error.context();
    EXPECT_TRUE(is_temporary_name(error.context().substr(prefix.size()))) << error.context();
  }
  EXPECT_TRUE(entries().empty());
}

TEST_F(TemporaryFileTest, RenameThatFailsSaysWhatWentWhereAndRemovesTheFile) {
  fs::create_directories(target_ / "inside");
  // Kept outside the `try`, because unwinding destroys `file` before the handler compares its
  // name.
  std::string temporary;
  try {
    TemporaryFile file(target_, 0666, "cannot create ");
    temporary = file.path().string();
    file.rename_onto_target("cannot close");
    ADD_FAILURE() << "a directory was replaced";
  } catch (const IoError& error) {
    EXPECT_EQ(error.os_code(), EISDIR);
    EXPECT_EQ(error.context(), "cannot rename " + temporary + " to " + target_.string());
  }
  // The directory that blocked the rename is the one entry left; the temporary is gone.
  EXPECT_EQ(entries(), std::vector<std::string>{"test.xml"});
}

}  // namespace
}  // namespace runner
