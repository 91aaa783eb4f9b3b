// The tests' scratch directory: made fresh, refused loudly, and gone with all it holds.
#include "testing/scratch_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testing/files.hpp"

namespace {

namespace fs = std::filesystem;
using runner::test_support::file_bytes;
using runner::test_support::ScratchDir;
using runner::test_support::write_file;

TEST(ScratchDir, IsAFreshEmptyDirectoryOfItsOwnBelowItsParent) {
  const ScratchDir parent;
  const ScratchDir first(parent.path());
  const ScratchDir second(parent.path());
  EXPECT_EQ(first.path().parent_path(), parent.path());
  EXPECT_NE(first.path(), second.path());
  EXPECT_TRUE(fs::is_directory(first.path()));
  EXPECT_TRUE(fs::is_empty(first.path()));
  EXPECT_EQ(runner::test_support::file_mode(first.path()), 0700U);
}

// /proc is a directory nobody may create entries in.
TEST(ScratchDir, ParentThatCannotHoldItThrowsTheOsError) {
  try {
    const ScratchDir refused("/proc");
    ADD_FAILURE() << "made " << refused.path();
  } catch (const runner::IoError& error) {
    EXPECT_NE(error.code().value(), 0);
    EXPECT_EQ(std::string(error.what()).rfind("cannot create a directory like /proc/test-", 0), 0U)
        << error.what();
  }
}

// A test may leave directories that cannot be read, written or searched; the tree still goes,
// and a link in it is removed without touching what it points at.
TEST(ScratchDir, RemovesItsWholeTreeWhateverModesAreLeftAndNeverFollowsALink) {
  const ScratchDir outside;
  write_file(outside.path() / "precious", "keep me");
  std::optional<ScratchDir> scratch;
  scratch.emplace();
  const fs::path root = scratch->path();
  fs::create_directories(root / "shut/deeper");
  write_file(root / "shut/deeper/file", "gone");
  fs::create_directory_symlink(outside.path(), root / "shut/link");
  chmod((root / "shut/deeper").c_str(), 0);
  chmod((root / "shut").c_str(), 0);
  scratch.reset();
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  EXPECT_EQ(file_bytes(outside.path() / "precious"), "keep me");
}

}  // namespace
