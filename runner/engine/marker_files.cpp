#include "runner/engine/marker_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"

namespace runner {

void touch_file(const std::string& path, std::string_view context) {
  FileDescriptor file =
      FileDescriptor::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY, 0666, std::string(context));
  // A file that existed keeps its bytes; only its time says the run has been here.
  if (::futimens(file.get(), nullptr) != 0) throw_io_error(std::string(context));
  file.close(context);
}

PrematureExitMarker::PrematureExitMarker(std::optional<std::string> path) : path_(std::move(path)) {
  if (path_) touch_file(*path_, "cannot create the premature-exit file " + *path_);
}

PrematureExitMarker::~PrematureExitMarker() {
  if (path_) ::unlink(path_->c_str());
}

}  // namespace runner
