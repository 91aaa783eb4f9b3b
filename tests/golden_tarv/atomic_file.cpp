#include "tests/golden_tarv/atomic_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/temporary_file.hpp"

namespace suite {
namespace {

[[noreturn]] void throw_os_error(int code, const std::string& what) {
  throw std::system_error(code, std::generic_category(), what);
}

/// The permission bits of the file at `path`, nothing when there is none.
std::optional<mode_t> permissions_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_mode & 07777;
}

/// Gives `file` the target's `permissions`, when it had any, and writes `bytes` into it.
void fill(runner::TemporaryFile& file, std::optional<mode_t> permissions, std::string_view bytes) {
  const std::string context = "cannot write " + file.path().string();
  if (permissions && ::fchmod(file.fd(), *permissions) != 0) throw_os_error(errno, context);
  runner::write_all(file.fd(), bytes, context);
}

}  // namespace

void replace_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::optional<mode_t> permissions = permissions_of(path);
  try {
    runner::TemporaryFile file(path, 0666, "cannot create ");
    fill(file, permissions, bytes);
    file.rename_onto_target("cannot write " + file.path().string());
  } catch (const runner::IoError& error) {
    throw_os_error(error.os_code(), error.context());
  }
}

}  // namespace suite
