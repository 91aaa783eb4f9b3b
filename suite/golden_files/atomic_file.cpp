#include "suite/golden_files/atomic_file.hpp"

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

/// Links followed before a chain counts as a loop: the kernel's own bound.
constexpr int kMostLinks = 40;

/// Where the link `link` points, a relative target read against the link's own directory.
std::filesystem::path link_target(const std::filesystem::path& link) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(link, error);
  if (error) throw runner::IoError(error.value(), "cannot read the link " + link.string());
  return target.is_absolute() ? target : link.parent_path() / target;
}

/// The file a write to `path` replaces: the end of the chain of links that starts there, which
/// may not exist yet (a dangling link names the file to create).
std::filesystem::path written_file(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  for (int followed = 0; followed <= kMostLinks; ++followed) {
    struct stat info {};
    // Whatever cannot be looked at is left to the creation, which says why it fails.
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    at = link_target(at);
  }
  throw runner::IoError(ELOOP, "cannot follow the links from " + path.string());
}

}  // namespace

void replace_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  // Replacing the link itself would leave what it points at stale.
  const std::filesystem::path target = written_file(path);
  const std::optional<mode_t> permissions = permissions_of(target);
  runner::TemporaryFile file(target, 0666, "cannot create ");
  fill(file, permissions, bytes);
  file.rename_onto_target("cannot write " + file.path().string());
}

}  // namespace suite
