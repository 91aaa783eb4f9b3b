#pragma once

#include <filesystem>

namespace suite {

/// The system's temporary directory: TMPDIR (made absolute against the current directory when
/// it is relative), or /tmp when TMPDIR is unset or empty.
std::filesystem::path system_temp_dir();

/// Creates a new empty directory ".tmp" + six random letters or digits in `parent`, mode 0700
/// whatever the umask.
/// Throws std::system_error; when 65536 names in a row exist already, the error is EEXIST
/// with "too many temporary files exist" naming `parent`.
std::filesystem::path create_temp_dir(const std::filesystem::path& parent);

}  // namespace suite
