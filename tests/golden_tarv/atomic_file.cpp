#include "tests/golden_tarv/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/execution/emergency_cleanup.hpp"
#include "runner/execution/thread_name.hpp"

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

/// A hidden name beside `path` that only the calling thread uses while it writes: the process
/// and thread ids are in it.
std::filesystem::path temporary_beside(const std::filesystem::path& path) {
  return path.parent_path() /
         ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
          std::to_string(runner::os_thread_id()));
}

/// Creates `temporary` for writing; a file of that name can only be left over from a thread of
/// an earlier process with the same ids, so it is taken away first.
runner::FileDescriptor create_temporary(const std::filesystem::path& temporary) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL;
  const std::string context = "cannot create " + temporary.string();
  try {
    return runner::FileDescriptor::open(temporary.c_str(), flags, 0666, context);
  } catch (const runner::IoError& error) {
    if (error.os_code() != EEXIST) throw_os_error(error.os_code(), context);
  }
  ::unlink(temporary.c_str());
  try {
    return runner::FileDescriptor::open(temporary.c_str(), flags, 0666, context);
  } catch (const runner::IoError& error) {
    throw_os_error(error.os_code(), context);
  }
}

void fill(runner::FileDescriptor file, const std::filesystem::path& temporary,
          std::optional<mode_t> permissions, std::string_view bytes) {
  const std::string context = "cannot write " + temporary.string();
  if (permissions && ::fchmod(file.get(), *permissions) != 0) throw_os_error(errno, context);
  try {
    file.write_all(bytes, context);
    file.close(context);
  } catch (const runner::IoError& error) {
    throw_os_error(error.os_code(), context);
  }
}

}  // namespace

void replace_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::optional<mode_t> permissions = permissions_of(path);
  const std::filesystem::path temporary = temporary_beside(path);
  // Unlinked however the process ends, a fatal signal or an abort included.
  const runner::NotedTemporaryFile noted(temporary.c_str());
  runner::FileDescriptor file = create_temporary(temporary);
  try {
    fill(std::move(file), temporary, permissions, bytes);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
      throw_os_error(errno, "cannot rename " + temporary.string() + " to " + path.string());
    }
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
}

}  // namespace suite
