/*
 * Checks how commands are put together, comparing program, arguments and environment without
 * starting anything. A command either names the tool directly or hands a text to bash -c, and both
 * carry the same five variables built from the home and the tool. The functions ending in _for are
 * given the tool, while the shorter ones use the one that ScopedTool sets for a scope.
 */
#include "suite/tool_runs/tool_command.hpp"

#include <gtest/gtest.h>

#include "suite/settings/project_paths.hpp"
#include "testing/suite/suite_settings_scopes.hpp"

namespace suite {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

TEST(ToolCommand, DirectFormPointsTheToolAtTheHome) {
  ToolCommand command = tool_command_for("/tmp/.tmpAbC123", "/x/tarv");
  command.add_arg("stop").add_arg("--all");
  EXPECT_EQ(command.program, std::filesystem::path("/x/tarv"));
  // The tool is named by its path, so PATH is not searched; for the pipeline form's bash it is.
  EXPECT_FALSE(command.search_path);
  EXPECT_EQ(command.args, (std::vector<std::string>{"stop", "--all"}));
  EXPECT_EQ(command.env, (Env{{"HOME", "/tmp/.tmpAbC123"},
                              {"USERPROFILE", "/tmp/.tmpAbC123"},
                              {"FYR_HOME", "/tmp/.tmpAbC123/.fyr"},
                              {"TARV", "/x/tarv"},
                              {"LIVE", "/x/tarv live"}}));
}

TEST(ToolCommand, PipelineFormRunsBashAndNamesTheToolItIsGiven) {
  const ToolCommand command = pipeline_command_for("/h", "echo 'msg' | t deliver a b", "/x/tarv");
  EXPECT_EQ(command.program, std::filesystem::path("bash"));
  EXPECT_TRUE(command.search_path);
  EXPECT_EQ(command.args, (std::vector<std::string>{"-c", "echo 'msg' | t deliver a b"}));
  EXPECT_EQ(command.env, (Env{{"HOME", "/h"},
                              {"USERPROFILE", "/h"},
                              {"FYR_HOME", "/h/.fyr"},
                              {"TARV", "/x/tarv"},
                              {"LIVE", "/x/tarv live"}}));
}

TEST(ToolCommand, EveryFormRunsTheToolUnderTest) {
  const std::string default_tool = path_text(default_tool_path());
  const struct {
    std::optional<std::string> tarv_binary;
    std::string tool;
  } table[] = {
      {std::nullopt, default_tool},
      {"/opt/new build/tarv", "/opt/new build/tarv"},
      {"/opt/a\\b/tarv", "/opt/a\\b/tarv"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.tarv_binary.value_or("(unset)"));
    const runner::test_support::ScopedTool tool(row.tarv_binary);
    const Env expected{{"HOME", "/h"},
                       {"USERPROFILE", "/h"},
                       {"FYR_HOME", "/h/.fyr"},
                       {"TARV", row.tool},
                       {"LIVE", row.tool + " live"}};
    const ToolCommand direct = tool_command("/h");
    EXPECT_EQ(direct.program, std::filesystem::path(row.tool));
    EXPECT_EQ(direct.env, expected);
    EXPECT_EQ(pipeline_command("/h", "x").env, expected);
    // The environment carries the path as it is, but in shell text "/opt/new build/tarv" must be
    // quoted to stay one word.
    EXPECT_EQ(tool_word(), shell_quote(row.tool));
  }
}

TEST(ToolCommand, CommandTextQuotesOnlyTheWordsThatNeedIt) {
  EXPECT_EQ(command_text(tool_command_for("/h", "/p/tarv").add_arg("stop").add_arg("--all")),
            "/p/tarv stop --all");
  // A single quote cannot stand inside single quotes, so each one closes the text, adds an escaped
  // quote and opens it again.
  EXPECT_EQ(command_text(pipeline_command_for("/h", "echo 'hi' | /p/tarv deliver r s", "/p/tarv")),
            R"(bash -c 'echo '\''hi'\'' | /p/tarv deliver r s')");
  // An empty argument is written as '' because it would otherwise vanish from the text.
  EXPECT_EQ(command_text(tool_command_for("/h", "/my proj/tarv").add_arg("")),
            "'/my proj/tarv' ''");
}

}  // namespace
}  // namespace suite
