/*
 * Checks the default tool path, its replacement through TARV_BINARY and the conversion to text,
 * with made-up environments so that the real one has no influence.
 */
#include "tests/golden_tarv/project_paths.hpp"

#include <gtest/gtest.h>

#include <map>

#include "testing/fake_environment.hpp"

namespace suite {
namespace {

TEST(ProjectPaths, DefaultToolLivesInTheProjectsDebugTree) {
  EXPECT_EQ(default_tool_path(), std::filesystem::path(TARV_PROJECT_DIR "/target/debug/tarv"));
  EXPECT_TRUE(project_dir().is_absolute());
  // Finding a known source file shows that the built-in directory is the real project tree.
  EXPECT_TRUE(std::filesystem::exists(project_dir() / "tests" / "golden_tarv.cpp"));
}

TEST(ProjectPaths, ToolPathPrefersTarvBinaryEvenWhenEmpty) {
  EXPECT_EQ(tool_path(runner::test_support::environment_of({})), default_tool_path());
  EXPECT_EQ(tool_path(runner::test_support::environment_of({{"TARV_BINARY", "/opt/other/tarv"}})),
            std::filesystem::path("/opt/other/tarv"));
  // Set but empty still counts as set: the result is an empty path, not the default.
  EXPECT_EQ(tool_path(runner::test_support::environment_of({{"TARV_BINARY", ""}})),
            std::filesystem::path());
}

TEST(ProjectPaths, ForwardSlashTextReplacesBackslashesAndInvalidUtf8) {
  EXPECT_EQ(forward_slash_text("C:\\work\\proj\\tarv.exe"), "C:/work/proj/tarv.exe");
  EXPECT_EQ(forward_slash_text("/a b/\xFF/tarv"), "/a b/\xEF\xBF\xBD/tarv");
}

}  // namespace
}  // namespace suite
