#pragma once

#include <optional>
#include <string>

#include "runner/cli/environment.hpp"

namespace suite {

/// The warning line for a TARV_BINARY that names nothing the suite can execute (missing, not a
/// regular file, or without execute permission), with the path and the reason; nothing when the
/// variable is unset or names an executable file. The cases still run and fail to start it.
std::optional<std::string> unrunnable_tool_warning(
    const runner::EnvLookup& env = runner::process_environment());

}  // namespace suite
