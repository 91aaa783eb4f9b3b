#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace suite {

/// The warning line for the tool TARV_BINARY named (`tool`, as resolved) when it is nothing the
/// suite can execute (missing, not a regular file, or without execute permission), with the path
/// and the reason; nothing when the variable was unset or names an executable file. The cases
/// still run and fail to start it.
std::optional<std::string> unrunnable_tool_warning(
    const std::optional<std::filesystem::path>& tool);

}  // namespace suite
