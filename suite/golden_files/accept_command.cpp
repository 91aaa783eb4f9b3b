#include "suite/golden_files/accept_command.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "suite/settings/project_paths.hpp"
#include "suite/settings/suite_settings.hpp"
#include "suite/tool_runs/tool_command.hpp"

namespace suite {
namespace {

/// `text` as one shell word: as it is when no character in it means anything to the shell,
/// quoted otherwise.
std::string shell_word(std::string_view text) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-./=+,:@%").find(c) != std::string_view::npos;
  };
  if (!text.empty() && std::all_of(text.begin(), text.end(), plain)) return std::string(text);
  return shell_quote(text);
}

/// `program` as the shell would be given it from `current_dir`: a relative path with a
/// directory part when it lies below, the absolute path otherwise.
std::string program_word(const std::filesystem::path& program,
                         const std::filesystem::path& current_dir) {
  const std::filesystem::path relative = program.lexically_relative(current_dir);
  if (relative.empty() || *relative.begin() == "..") return shell_word(program.string());
  if (!relative.has_parent_path()) return shell_word("./" + relative.string());
  return shell_word(relative.string());
}

}  // namespace

std::string overwrite_command(std::string_view case_name, const std::filesystem::path& program,
                              const std::filesystem::path& current_dir,
                              const std::optional<std::string>& tool_as_given) {
  std::string command;
  if (tool_as_given && std::filesystem::path(*tool_as_given) != default_tool_path()) {
    command += "TARV_BINARY=" + shell_word(*tool_as_given) + " ";
  }
  command += "TARV_GOLDEN=overwrite " + program_word(program, current_dir) + " --exact " +
             shell_word(case_name);
  return command;
}

std::string overwrite_command(std::string_view case_name) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path current_dir = std::filesystem::current_path(error);
  return overwrite_command(case_name, program, current_dir, suite_settings().tool_as_given);
}

}  // namespace suite
