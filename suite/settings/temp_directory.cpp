#include "suite/settings/temp_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "runner/core/io_error.hpp"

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

/// The real path of the directory `made` just created; when it cannot be had, the directory goes
/// again and the error is thrown.
std::filesystem::path real_path_of_made(const std::filesystem::path& made) {
  char real[PATH_MAX];
  if (::realpath(made.c_str(), real) != nullptr) return real;
  const int error = errno;
  ::rmdir(made.c_str());
  throw runner::IoError(error, "cannot resolve the path of " + made.string());
}

}  // namespace

std::filesystem::path system_temp_dir(const runner::EnvLookup& env) {
  // A build system that runs the suite as a test target hands it a private directory of its
  // own, and sets TMPDIR as well (Bazel to /tmp): the private one goes first, so that the homes
  // stay inside the test's sandbox.
  std::optional<std::string> value = env("TEST_TMPDIR");
  if (!value || value->empty()) value = env("TMPDIR");
  if (!value || value->empty()) return "/tmp";
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(*value, error);
  return error ? std::filesystem::path(*value) : absolute;
}

std::filesystem::path create_temp_dir(const std::filesystem::path& parent) {
  std::random_device source;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    std::filesystem::path candidate = parent / random_name(source);
    if (mkdir(candidate.c_str(), 0700) == 0) {
      // The umask may have taken the owner's own access away (umask 0777); the home is the
      // owner's alone, and usable.
      chmod(candidate.c_str(), 0700);
      return real_path_of_made(candidate);
    }
    if (errno != EEXIST) {
      runner::throw_io_error("cannot create directory " + candidate.string());
    }
  }
  throw runner::IoError(EEXIST, "too many temporary files exist in " + parent.string());
}

}  // namespace suite
