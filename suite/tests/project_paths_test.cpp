#include "suite/settings/project_paths.hpp"

#include <gtest/gtest.h>

#include <map>

#include "testing/suite/suite_settings_scopes.hpp"

namespace suite {
namespace {

TEST(ProjectPaths, DefaultToolLivesInTheProjectsDebugTree) {
  EXPECT_EQ(default_tool_path(), std::filesystem::path(TARV_PROJECT_DIR "/target/debug/tarv"));
  EXPECT_TRUE(project_dir().is_absolute());
  EXPECT_TRUE(std::filesystem::exists(project_dir() / "tests" / "golden_tarv.cpp"));
}

TEST(ProjectPaths, ToolPathIsTheSettingsToolEvenWhenEmpty) {
  EXPECT_EQ(tool_path(), default_tool_path());
  for (const char* tool : {"/opt/other/tarv", ""}) {
    const runner::test_support::ScopedTool scoped(tool);
    EXPECT_EQ(tool_path(), std::filesystem::path(tool));
  }
}

// On this platform a backslash is part of a name, never a separator: turning it into "/" would
// name another file.
TEST(ProjectPaths, PathTextKeepsBackslashesAndReplacesInvalidUtf8) {
  EXPECT_EQ(path_text("/work/a\\b/tarv"), "/work/a\\b/tarv");
  EXPECT_EQ(path_text("/a b/\xFF/tarv"), "/a b/\xEF\xBF\xBD/tarv");
}

}  // namespace
}  // namespace suite
