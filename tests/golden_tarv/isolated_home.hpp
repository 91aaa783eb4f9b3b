#pragma once

#include <exception>
#include <filesystem>

#include "runner/core/source_location.hpp"

namespace suite {

/// A case's own home directory; removed with everything below it when the object ends, unless
/// `TARV_KEEP_HOMES` keeps it (`always`, or `failed` while the case is stopping with a failure),
/// in which case its path is printed on the case's output.
class IsolatedHome {
 public:
  /// Takes ownership of the existing directory `path`.
  explicit IsolatedHome(std::filesystem::path path)
      : path_(std::move(path)), exceptions_at_start_(std::uncaught_exceptions()) {}
  IsolatedHome(IsolatedHome&& other) noexcept
      : path_(std::move(other.path_)), exceptions_at_start_(other.exceptions_at_start_) {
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
  // More exceptions in flight at the end than at the start: the case is stopping with one.
  int exceptions_at_start_;
};

/// The generic message that stops a case on an error the suite does not expect.
inline constexpr const char* kUnexpectedError = "unexpected error";

/// A fresh home in the system's temporary directory holding only .ruvize/settings.json, which
/// names the default tool path. Any failure stops the case with the unexpected-error message;
/// a directory already made is removed as the stop passes.
IsolatedHome make_isolated_home(runner::SourceLocation where = runner::SourceLocation::current());

}  // namespace suite
