#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace suite {

/// The shell command that runs the case `case_name` alone again with TARV_GOLDEN=overwrite:
/// the suite's executable `program` as a path from `current_dir` (absolute when it lies
/// elsewhere), preceded by TARV_BINARY when `tool_as_given` names a tool other than the default
/// one, so that the same tool writes the golden files.
std::string overwrite_command(std::string_view case_name, const std::filesystem::path& program,
                              const std::filesystem::path& current_dir,
                              const std::optional<std::string>& tool_as_given);

/// `overwrite_command` for this process: its own executable and current directory, and the
/// tool of the suite's settings.
std::string overwrite_command(std::string_view case_name);

}  // namespace suite
