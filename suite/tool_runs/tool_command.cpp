/*
 * Prepares commands that run the tool directly or through bash, and renders a command as shell
 * text; nothing is started here. The forms without a tool path fill in tool_path() and delegate to
 * the explicit ones, which share one set of environment additions.
 */
#include "suite/tool_runs/tool_command.hpp"

#include "suite/settings/project_paths.hpp"

namespace suite {
namespace {

// The tool text goes in unquoted: for /opt/t, LIVE becomes "/opt/t live".
std::vector<std::pair<std::string, std::string>> home_environment(const std::filesystem::path& home,
                                                                  const std::string& tool_text) {
  return {{"HOME", home.native()},
          {"USERPROFILE", home.native()},
          {"FYR_HOME", (home / ".fyr").native()},
          {"TARV", tool_text},
          {"LIVE", tool_text + " live"}};
}

}  // namespace

ToolCommand tool_command(const std::filesystem::path& home) {
  return tool_command_for(home, tool_path());
}

ToolCommand tool_command_for(const std::filesystem::path& home, const std::filesystem::path& tool) {
  return ToolCommand{tool, false, {}, home_environment(home, path_text(tool))};
}

ToolCommand pipeline_command(const std::filesystem::path& home, std::string shell_text) {
  return pipeline_command_for(home, std::move(shell_text), tool_path());
}

ToolCommand pipeline_command_for(const std::filesystem::path& home, std::string shell_text,
                                 const std::filesystem::path& tool) {
  // The true sets search_path, because bash is given by name, not as a path. The whole shell text
  // stays one argument after -c, so bash alone splits it.
  ToolCommand command{
      "bash", true, {"-c", std::move(shell_text)}, home_environment(home, path_text(tool))};
  // A file the caller's environment names would run before the pipeline, and could end it.
  command.removed_env.assign(kShellStartupVariables.begin(), kShellStartupVariables.end());
  return command;
}

std::string command_text(const ToolCommand& command) {
  const auto word = [](std::string_view text) {
    constexpr std::string_view kPlain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-./=:,+@%";
    // An empty word has no character outside kPlain, so it is tested separately: unquoted, it
    // would vanish from the text. "--n=1" stays as it is, "a b" is quoted.
    const bool plain = !text.empty() && text.find_first_not_of(kPlain) == std::string_view::npos;
    return plain ? std::string(text) : shell_quote(text);
  };
  std::string text = word(command.program.string());
  for (const std::string& arg : command.args) text += " " + word(arg);
  return text;
}

std::string tool_word() { return shell_quote(path_text(tool_path())); }

}  // namespace suite
