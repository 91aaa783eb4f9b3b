#pragma once

#include <filesystem>
#include <string_view>

namespace suite {

/// Replaces (or creates) the file `path` with `bytes` so that a reader sees the old content or
/// the new, never a part: the bytes go to a new file in the same directory, which then takes the
/// name. A file that is replaced keeps its permission bits; a new one gets 0666 less the umask.
/// When `path` is a symbolic link, the file at the end of its chain of links is written so
/// (relative targets read against their link's directory; a dangling link's target is created),
/// and the links stay. Throws `runner::IoError` naming the step that failed, ELOOP for a chain
/// of more than 40 links (a loop); nothing is left behind then.
void replace_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace suite
