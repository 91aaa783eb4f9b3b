#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "runner/core/environment.hpp"

namespace suite {

/// The shell command that runs the case `case_name` alone again with TARV_GOLDEN=overwrite:
/// the suite's executable `program` as a path from `current_dir` (absolute when it lies
/// elsewhere), preceded by TARV_BINARY when `env` names a tool other than the default one, so
/// that the same tool writes the golden files.
std::string overwrite_command(std::string_view case_name, const std::filesystem::path& program,
                              const std::filesystem::path& current_dir,
                              const runner::EnvLookup& env);

/// `overwrite_command` for this process: its own executable, current directory and environment.
std::string overwrite_command(std::string_view case_name);

}  // namespace suite
