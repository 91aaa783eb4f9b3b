#pragma once

#include <filesystem>
#include <string>

namespace suite {

/// The project directory, fixed when the suite is built; never taken from the environment.
std::filesystem::path project_dir();

/// Where the project's debug build puts the tool: <project>/target/debug/tarv.
std::filesystem::path default_tool_path();

/// The tool under test, which every form runs and the settings file names: the absolute path
/// TARV_BINARY gave the suite's settings (an empty value stays empty), else the default tool path.
std::filesystem::path tool_path();

/// The path as text, invalid UTF-8 replaced by U+FFFD. A backslash is no separator on this
/// platform, so it stays: the text names the very file the path does.
std::string path_text(const std::filesystem::path& path);

}  // namespace suite
