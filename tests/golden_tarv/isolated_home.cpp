#include "tests/golden_tarv/isolated_home.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "runner/execution/failure.hpp"
#include "tests/golden_tarv/project_paths.hpp"
#include "tests/golden_tarv/settings_file.hpp"
#include "tests/golden_tarv/temp_directory.hpp"

namespace suite {
namespace {

[[noreturn]] void throw_errno(const std::string& context) {
  throw std::system_error(errno, std::generic_category(), context);
}

void write_whole_file(const std::filesystem::path& path, std::string_view content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw_errno("cannot create " + path.string());
  while (!content.empty()) {
    const ssize_t written = write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      const int saved = errno;
      close(fd);
      throw std::system_error(saved, std::generic_category(), "cannot write " + path.string());
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  if (close(fd) != 0) throw_errno("cannot write " + path.string());
}

void write_settings(const std::filesystem::path& home) {
  const std::filesystem::path settings_dir = home / ".ruvize";
  std::filesystem::create_directories(settings_dir);
  write_whole_file(settings_dir / "settings.json", settings_json(forward_slash_text(tool_path())));
}

}  // namespace

IsolatedHome::~IsolatedHome() {
  if (!path_.empty()) remove_tree(path_);
}

IsolatedHome make_isolated_home(runner::SourceLocation where) {
  try {
    IsolatedHome home(create_temp_dir(system_temp_dir()));
    write_settings(home.path());
    return home;
  } catch (const std::exception& error) {
    runner::fail(std::string(kUnexpectedError) + ": " + error.what(), where);
  }
}

}  // namespace suite
