#include "runner/core/emergency_cleanup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "testing/files.hpp"
#include "testing/scratch_dir.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// An end with no time for more takes a noted directory with the noted file in it, whichever
// of the two was noted first.
TEST(EmergencyCleanup, TakesNotedFilesAndThenTheirNotedDirectories) {
  test_support::ScratchDir scratch;
  const fs::path directory = scratch.path() / "script";
  const fs::path file = directory / "case.t";
  fs::create_directory(directory);
  test_support::write_file(file, "echo\n");
  const fs::path kept = scratch.path() / "not-noted";
  fs::create_directory(kept);

  std::optional<NotedTemporaryFile> noted_directory(std::in_place, directory.c_str());
  std::optional<NotedTemporaryFile> noted_file(std::in_place, file.c_str());
  unlink_noted_temporary_files();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(directory));
  EXPECT_TRUE(fs::exists(kept));
}

// A noted directory that still holds what was not noted stays, with what it holds.
TEST(EmergencyCleanup, LeavesADirectoryThatIsNotEmpty) {
  test_support::ScratchDir scratch;
  const fs::path directory = scratch.path() / "dir";
  fs::create_directory(directory);
  test_support::write_file(directory / "other", "x");
  const NotedTemporaryFile noted(directory.c_str());
  unlink_noted_temporary_files();
  EXPECT_TRUE(fs::exists(directory / "other"));
}

}  // namespace
}  // namespace runner
