#pragma once

#include <filesystem>
#include <string>

namespace suite {

/// Reads the whole golden file at `path` into `bytes`, noting it among the golden reads; on
/// failure returns false with `failure` set to "<failing>: <why>", as the suite tells an error
/// (`runner::IoError::plain`). Only a regular file is read, opened without waiting, so that a
/// FIFO or a device put in its place is refused at once instead of holding the case.
bool read_golden_bytes(const std::filesystem::path& path, const std::string& failing,
                       std::string& bytes, std::string& failure);

}  // namespace suite
