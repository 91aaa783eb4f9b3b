/*
 * Reads a golden file in one go and reports failure as text rather than by exception. The path is
 * noted first, then the file is opened, its type checked on the open descriptor, and its content
 * read.
 */
#include "suite/golden_files/golden_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "suite/golden_files/golden_inventory.hpp"

namespace suite {
namespace {

/// Why `file` cannot be read as a golden file, or nothing when it is a regular file.
std::optional<std::string> not_regular(const runner::FileDescriptor& file) {
  struct stat info {};
  // Asking the descriptor, not the path, judges the very file that will be read, even if the path
  // is replaced meanwhile.
  if (fstat(file.get(), &info) != 0) return std::strerror(errno);
  if (S_ISREG(info.st_mode)) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  return "not a regular file";
}

}  // namespace

bool read_golden_bytes(const std::filesystem::path& path, const std::string& failing,
                       std::string& bytes, std::string& failure) {
  // Noted before the open, so a file that fails to read still counts as read.
  golden_reads().note(path);
  try {
    const runner::FileDescriptor file =
        runner::FileDescriptor::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, failing);
    if (std::optional<std::string> refused = not_regular(file)) {
      failure = failing + ": " + *refused;
      return false;
    }
    bytes = file.read_to_end(failing);
    return true;
  } catch (const runner::IoError& error) {
    failure = error.plain();
    return false;
  }
}

}  // namespace suite
