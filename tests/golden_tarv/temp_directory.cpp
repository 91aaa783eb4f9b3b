#include "tests/golden_tarv/temp_directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace suite {
namespace {

constexpr std::string_view kNameAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kMaxAttempts = 65536;
constexpr int kRandomChars = 6;

std::string random_name(std::random_device& source) {
  std::string name = ".tmp";
  while (name.size() < 4 + kRandomChars) {
    // Drawing from the largest multiple of 62 below 256 keeps every character equally likely.
    const unsigned byte = source() & 0xFFu;
    if (byte < 4 * kNameAlphabet.size()) name += kNameAlphabet[byte % kNameAlphabet.size()];
  }
  return name;
}

std::vector<std::string> entry_names(int dir_fd) {
  std::vector<std::string> names;
  const int listing_fd = dup(dir_fd);
  if (listing_fd < 0) return names;
  DIR* listing = fdopendir(listing_fd);
  if (listing == nullptr) {
    close(listing_fd);
    return names;
  }
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(listing);
  return names;
}

// Empties the directory open at `dir_fd`. Every name is first unlinked as a non-directory
// (which removes a symbolic link itself, never its target); only names that turn out to be
// real directories are opened, with O_NOFOLLOW, and emptied in turn.
void remove_entries(int dir_fd) {
  for (const std::string& name : entry_names(dir_fd)) {
    if (unlinkat(dir_fd, name.c_str(), 0) == 0) continue;
    const int child = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) continue;
    remove_entries(child);
    close(child);
    unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

std::filesystem::path system_temp_dir(const runner::EnvLookup& env) {
  std::optional<std::string> value = env("TMPDIR");
  // A build system that runs the suite as a test target hands it a private directory of its own.
  if (!value || value->empty()) value = env("TEST_TMPDIR");
  if (!value || value->empty()) return "/tmp";
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(*value, error);
  return error ? std::filesystem::path(*value) : absolute;
}

std::filesystem::path system_temp_dir() { return system_temp_dir(runner::process_environment()); }

std::filesystem::path create_temp_dir(const std::filesystem::path& parent) {
  std::random_device source;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    std::filesystem::path candidate = parent / random_name(source);
    if (mkdir(candidate.c_str(), 0700) == 0) return candidate;
    if (errno != EEXIST) {
      throw std::system_error(errno, std::generic_category(),
                              "cannot create directory " + candidate.string());
    }
  }
  throw std::system_error(EEXIST, std::generic_category(),
                          "too many temporary files exist in " + parent.string());
}

void remove_tree(const std::filesystem::path& path) noexcept {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    unlink(path.c_str());  // not a directory (a link put in its place): remove just the name
    return;
  }
  remove_entries(fd);
  close(fd);
  rmdir(path.c_str());
}

}  // namespace suite
