#pragma once

#include <filesystem>

#include "runner/core/environment.hpp"

namespace suite {

/// The temporary directory, read through `env`: the test target's own TEST_TMPDIR, else the
/// system's TMPDIR (either made absolute against the current directory when it is relative), or
/// /tmp when neither is set to a non-empty path.
std::filesystem::path system_temp_dir(const runner::EnvLookup& env);

/// Creates a new empty directory ".tmp" + six random letters or digits in `parent`, mode 0700
/// whatever the umask, and returns its real path (links resolved, no "." or "..", no trailing
/// slash), so that a program in it finds it under one name however it asks.
/// Throws `runner::IoError`; when 65536 names in a row exist already, the error is EEXIST
/// with "too many temporary files exist" naming `parent`.
std::filesystem::path create_temp_dir(const std::filesystem::path& parent);

}  // namespace suite
