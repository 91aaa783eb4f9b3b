#include "runner/engine/marker_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "runner/core/io_error.hpp"

namespace runner {
namespace {

// Something that vanishes between the failed creation and the touch is created again, a few
// times at most: a name that comes and goes faster than that is someone else's business.
constexpr int kMaxTouchAttempts = 3;

/// Whether `path` names the very file `file` has open, without following a link.
bool still_names(const std::string& path, const FileDescriptor& file) {
  struct stat named {};
  struct stat opened {};
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(file.get(), &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

}  // namespace

std::optional<FileDescriptor> create_new_file(const std::string& path, std::string_view context) {
  // O_EXCL refuses any name that exists, a link included; O_NOFOLLOW says so once more.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY;
  try {
    return FileDescriptor::open(path.c_str(), flags, 0666, context);
  } catch (const IoError& error) {
    if (error.os_code() != EEXIST) throw;
  }
  return std::nullopt;
}

void touch_file(const std::string& path, std::string_view context) {
  for (int attempt = 1;; ++attempt) {
    if (std::optional<FileDescriptor> created = create_new_file(path, context)) {
      created->close(context);
      return;
    }
    if (::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0) return;
    if (errno != ENOENT || attempt == kMaxTouchAttempts) throw_io_error(std::string(context));
  }
}

PrematureExitMarker::PrematureExitMarker(std::optional<std::string> path) : path_(std::move(path)) {
  if (path_) created_ = create_new_file(*path_, "cannot create the premature-exit file " + *path_);
}

PrematureExitMarker::~PrematureExitMarker() {
  if (created_ && still_names(*path_, *created_)) ::unlink(path_->c_str());
}

}  // namespace runner
