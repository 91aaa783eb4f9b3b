/*
 * Checks the two ways a command is put together, directly and through bash, and the quoting of
 * words for the shell. The environments are compared as lists, so the order of the variables
 * counts as well as their values.
 */
#include "tests/golden_tarv/tool_command.hpp"

#include <gtest/gtest.h>

#include "tests/golden_tarv/project_paths.hpp"

namespace suite {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

TEST(ToolCommand, DirectFormPointsTheToolAtTheHome) {
  // The tool is passed in here, and the same path must come back in TARV and, followed by ` live`,
  // in LIVE.
  ToolCommand command = tool_command_for("/tmp/.tmpAbC123", "/x/tarv");
  command.add_arg("stop").add_arg("--all");
  EXPECT_EQ(command.program, std::filesystem::path("/x/tarv"));
  EXPECT_FALSE(command.search_path);
  EXPECT_EQ(command.args, (std::vector<std::string>{"stop", "--all"}));
  EXPECT_EQ(command.env, (Env{{"HOME", "/tmp/.tmpAbC123"},
                              {"USERPROFILE", "/tmp/.tmpAbC123"},
                              {"FYR_HOME", "/tmp/.tmpAbC123/.fyr"},
                              {"TARV", "/x/tarv"},
                              {"LIVE", "/x/tarv live"}}));
}

TEST(ToolCommand, PipelineFormRunsBashAndNamesTheDefaultTool) {
  const ToolCommand command = pipeline_command("/h", "echo 'msg' | t deliver a b");
  const std::string tool = forward_slash_text(default_tool_path());
  EXPECT_EQ(command.program, std::filesystem::path("bash"));
  // `bash` is a bare name, so it has to be looked up in PATH.
  EXPECT_TRUE(command.search_path);
  EXPECT_EQ(command.args, (std::vector<std::string>{"-c", "echo 'msg' | t deliver a b"}));
  EXPECT_EQ(command.env, (Env{{"HOME", "/h"},
                              {"USERPROFILE", "/h"},
                              {"FYR_HOME", "/h/.fyr"},
                              {"TARV", tool},
                              {"LIVE", tool + " live"}}));
}

TEST(ToolCommand, ShellQuoteMakesOneWordOfAnyText) {
  EXPECT_EQ(shell_quote("/p/target/debug/tarv"), "'/p/target/debug/tarv'");
  // Inside single quotes `$` and backticks stay plain text. A single quote can't be escaped there,
  // so `it's` closes the word, adds `\'` and opens it again: `it'\''s`.
  EXPECT_EQ(shell_quote("/my proj/it's $HOME`x`"), R"('/my proj/it'\''s $HOME`x`')");
  // Without the quotes an empty text would vanish from the command line and shift the later
  // arguments.
  EXPECT_EQ(shell_quote(""), "''");
  EXPECT_EQ(default_tool_word(), shell_quote(forward_slash_text(default_tool_path())));
}

}  // namespace
}  // namespace suite
