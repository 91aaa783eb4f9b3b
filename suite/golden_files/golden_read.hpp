#pragma once

#include <filesystem>
#include <string>

namespace suite {

/// Reads the whole golden file at `path` into `bytes`, noting it among the golden reads; on
/// failure returns false with the system's description. Only a regular file is read, opened
/// without waiting, so that a FIFO or a device put in its place is refused at once instead of
/// holding the case.
bool read_golden_bytes(const std::filesystem::path& path, std::string& bytes, std::string& error);

}  // namespace suite
