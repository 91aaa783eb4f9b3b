#pragma once

#include <array>
#include <string_view>

namespace suite {

/// Variables that make a shell run a file the caller names before its commands: bash's
/// non-interactive `BASH_ENV` and the POSIX shell's `ENV`. No shell the suite starts takes them.
inline constexpr std::array<std::string_view, 2> kShellStartupVariables = {"BASH_ENV", "ENV"};

}  // namespace suite
