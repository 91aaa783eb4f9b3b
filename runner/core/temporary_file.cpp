#include "runner/core/temporary_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "runner/core/io_error.hpp"

namespace runner {
namespace {

constexpr std::string_view kNameAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// About 71 bits: a name that cannot be guessed ahead, so there is nothing to plant a link at.
constexpr std::size_t kRandomChars = 12;
constexpr int kMaxAttempts = 100;

/// A fresh hidden name beside `target`: ".<target's name>.tmp-" and random letters.
std::filesystem::path candidate_beside(const std::filesystem::path& target,
                                       std::string_view failure_prefix) {
  const std::string stem = "." + target.filename().string() + ".tmp-";
  return target.parent_path() /
         (stem + random_letters(kRandomChars, std::string(failure_prefix) + stem));
}

}  // namespace

std::string random_letters(std::size_t count, std::string_view failure_context) {
  std::string letters;
  unsigned char bytes[32];
  while (letters.size() < count) {
    const ssize_t got = ::getrandom(bytes, sizeof bytes, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_io_error(std::string(failure_context));
    }
    for (ssize_t i = 0; i < got && letters.size() < count; ++i) {
      // Drawing from the largest multiple of 62 below 256 keeps every letter equally likely.
      if (bytes[i] < 4 * kNameAlphabet.size()) {
        letters += kNameAlphabet[bytes[i] % kNameAlphabet.size()];
      }
    }
  }
  return letters;
}

TemporaryFile::TemporaryFile(std::filesystem::path target, mode_t mode,
                             std::string_view failure_prefix)
    : target_(std::move(target)) {
  // O_EXCL refuses any name that exists, a link included; O_NOFOLLOW says so once more.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  for (int attempt = 1;; ++attempt) {
    path_ = candidate_beside(target_, failure_prefix);
    try {
      file_ = FileDescriptor::open(path_.c_str(), flags, mode,
                                   std::string(failure_prefix) + path_.string());
      noted_.emplace(path_.c_str());
      return;
    } catch (const IoError& error) {
      if (error.os_code() != EEXIST || attempt == kMaxAttempts) throw;
    }
  }
}

TemporaryFile::~TemporaryFile() {
  if (!renamed_) ::unlink(path_.c_str());
}

void TemporaryFile::rename_onto_target(std::string_view close_context) {
  file_.close(close_context);
  if (::rename(path_.c_str(), target_.c_str()) != 0) {
    throw_io_error("cannot rename " + path_.string() + " to " + target_.string());
  }
  renamed_ = true;
  noted_.reset();
}

}  // namespace runner
