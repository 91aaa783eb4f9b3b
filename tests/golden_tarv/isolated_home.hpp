#pragma once

#include <filesystem>

#include "runner/core/source_location.hpp"

namespace suite {

/// A case's own home directory; removed with everything below it when the object ends.
class IsolatedHome {
 public:
  /// Takes ownership of the existing directory `path`.
  explicit IsolatedHome(std::filesystem::path path) : path_(std::move(path)) {}
  IsolatedHome(IsolatedHome&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  IsolatedHome(const IsolatedHome&) = delete;
  IsolatedHome& operator=(const IsolatedHome&) = delete;
  IsolatedHome& operator=(IsolatedHome&&) = delete;
  ~IsolatedHome();

  /// The home's absolute path.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// The generic message that stops a case on an error the suite does not expect.
inline constexpr const char* kUnexpectedError = "unexpected error";

/// A fresh home in the system's temporary directory holding only .ruvize/settings.json, which
/// names the default tool path. Any failure stops the case with the unexpected-error message;
/// a directory already made is removed as the stop passes.
IsolatedHome make_isolated_home(runner::SourceLocation where = runner::SourceLocation::current());

}  // namespace suite
