#include "suite/golden_files/atomic_file.hpp"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/temporary_file.hpp"

namespace suite {
namespace {

/// The permission bits of the file at `path`, nothing when there is none.
std::optional<mode_t> permissions_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_mode & 07777;
}

/// Gives `file` the target's `permissions`, when it had any, and writes `bytes` into it.
void fill(runner::TemporaryFile& file, std::optional<mode_t> permissions, std::string_view bytes) {
  const std::string context = "cannot write " + file.path().string();
  if (permissions && ::fchmod(file.fd(), *permissions) != 0) runner::throw_io_error(context);
  runner::write_all(file.fd(), bytes, context);
}

}  // namespace

void replace_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::optional<mode_t> permissions = permissions_of(path);
  runner::TemporaryFile file(path, 0666, "cannot create ");
  fill(file, permissions, bytes);
  file.rename_onto_target("cannot write " + file.path().string());
}

}  // namespace suite
