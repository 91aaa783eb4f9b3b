#pragma once

#include <filesystem>
#include <string>

#include "runner/cli/environment.hpp"

namespace suite {

/// The project directory, fixed when the suite is built; never taken from the environment.
std::filesystem::path project_dir();

/// Where the project's debug build puts the tool: <project>/target/debug/tarv.
std::filesystem::path default_tool_path();

/// The tool under test, which every form runs and the settings file names: TARV_BINARY when it
/// is set to valid text (an empty value is used as it is), else the default tool path. Read
/// afresh on every call.
std::filesystem::path tool_path(const runner::EnvLookup& env = runner::process_environment());

/// The path as text, invalid UTF-8 replaced by U+FFFD and every backslash turned into "/".
std::string forward_slash_text(const std::filesystem::path& path);

}  // namespace suite
