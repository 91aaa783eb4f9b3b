#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/core/quoting.hpp"
#include "suite/settings/shell_startup_variables.hpp"

namespace suite {

/// One prepared run of a program: what to start, its arguments and the environment variables
/// set on top of the suite's own (replacing inherited ones of the same name).
struct ToolCommand {
  std::filesystem::path program;
  /// Look `program` up on the search path instead of taking it as a path.
  bool search_path = false;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  /// Start from the suite's environment (the tools' of the settings); when false, `env` is the
  /// whole environment.
  bool inherit_environment = true;
  /// Names of variables left out of the suite's environment when the command starts from it.
  std::vector<std::string> removed_env = {};
  /// Bytes the program reads on descriptor `feed_fd` (above 2), written to it as it reads; no
  /// such descriptor when `feed_fd` is -1.
  int feed_fd = -1;
  std::string feed{};
  /// Where the program starts; empty: where the suite runs.
  std::filesystem::path working_directory{};
  /// End the run as soon as a stream passes the output limit, rather than read the rest: for a
  /// caller that refuses cut output whatever it holds, so a flood costs no more than the limit.
  bool stop_at_output_limit = false;

  /// Appends one argument; returns the command so that arguments chain in order.
  ToolCommand& add_arg(std::string arg) {
    args.push_back(std::move(arg));
    return *this;
  }
};

/// The direct form: the tool path run with no arguments yet, pointed at `home`.
ToolCommand tool_command(const std::filesystem::path& home);

/// The direct form for an explicit tool path, which the environment additions also name.
ToolCommand tool_command_for(const std::filesystem::path& home, const std::filesystem::path& tool);

/// The pipeline form: "bash -c <shell_text>" pointed at `home`, naming the tool path; the
/// caller's shell startup variables are left out.
ToolCommand pipeline_command(const std::filesystem::path& home, std::string shell_text);

/// The pipeline form for an explicit tool path, which the environment additions name; the
/// caller's shell startup variables are left out.
ToolCommand pipeline_command_for(const std::filesystem::path& home, std::string shell_text,
                                 const std::filesystem::path& tool);

/// The command as a user would type it: the program, then each argument, quoted as a shell word
/// where it holds anything but letters, digits and `_-./=:,+@%`.
std::string command_text(const ToolCommand& command);

using runner::shell_quote;

/// The tool path as a shell word, for pipeline texts: the shell starts the same tool that the
/// direct form runs.
std::string tool_word();

}  // namespace suite
