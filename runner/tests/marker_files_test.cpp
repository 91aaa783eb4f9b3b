#include "runner/engine/marker_files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "runner/core/io_error.hpp"
#include "testing/scratch_dir.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;
using test_support::file_content;

struct MarkerFilesTest : testing::Test {
  test_support::ScratchDirectory dir_;
  fs::path path_ = dir_.path() / "marker";
};

TEST_F(MarkerFilesTest, TouchCreatesAMissingFileEmpty) {
  touch_file(path_.string(), "cannot touch");
  EXPECT_TRUE(fs::is_regular_file(path_));
  EXPECT_EQ(file_content(path_), "");
}

TEST_F(MarkerFilesTest, TouchKeepsTheBytesAndMovesTheTimeToNow) {
  test_support::write_file(path_, "kept");
  const fs::file_time_type long_ago = fs::last_write_time(path_) - std::chrono::hours(24);
  fs::last_write_time(path_, long_ago);
  touch_file(path_.string(), "cannot touch");
  EXPECT_EQ(file_content(path_), "kept");
  EXPECT_GT(fs::last_write_time(path_), long_ago + std::chrono::hours(23));
}

TEST_F(MarkerFilesTest, TouchThatCannotCreateThrowsWithItsContext) {
  try {
    touch_file((dir_.path() / "missing" / "marker").string(), "cannot touch the marker");
    ADD_FAILURE() << "a file in a missing directory was touched";
  } catch (const IoError& error) {
    EXPECT_EQ(error.os_code(), ENOENT);
    EXPECT_EQ(error.context(), "cannot touch the marker");
  }
}

TEST_F(MarkerFilesTest, PrematureExitMarkerExistsExactlyAsLongAsTheObject) {
  {
    const PrematureExitMarker marker(path_.string());
    EXPECT_TRUE(fs::exists(path_));
  }
  EXPECT_FALSE(fs::exists(path_));
  {
    const PrematureExitMarker marker(path_.string());
    // Removed by someone else already: the marker's end is still quiet.
    fs::remove(path_);
  }
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(MarkerFilesTest, PrematureExitMarkerWithoutAPathTouchesNothing) {
  { const PrematureExitMarker marker(std::nullopt); }
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(MarkerFilesTest, PrematureExitMarkerThatCannotBeCreatedNamesItsPath) {
  const fs::path missing = dir_.path() / "missing" / "marker";
  try {
    const PrematureExitMarker marker(missing.string());
    ADD_FAILURE() << "a marker in a missing directory was created";
  } catch (const IoError& error) {
    EXPECT_EQ(error.os_code(), ENOENT);
    EXPECT_EQ(error.context(), "cannot create the premature-exit file " + missing.string());
  }
}

}  // namespace
}  // namespace runner
