#pragma once

#include <exception>
#include <filesystem>
#include <utility>

#include "runner/containment/containment_ledger.hpp"
#include "runner/core/source_location.hpp"

namespace suite {

/// A case's own home directory; when the object ends, the processes the case started are ended
/// and the home is removed with everything below it, unless `TARV_KEEP_HOMES` keeps it
/// (`always`, or `failed` while the case is stopping with a failure), in which case its path is
/// printed on the case's output. What cannot be removed is tried once more, and what still
/// stays is named on standard error.
class IsolatedHome {
 public:
  /// Takes ownership of the existing directory `path`.
  explicit IsolatedHome(std::filesystem::path path)
      : path_(std::move(path)), exceptions_at_start_(std::uncaught_exceptions()) {}
  /// Takes ownership of the existing directory `path` and registers it under `lease`, so
  /// that the run's end removes it should the object never end (a case given up), and once more
  /// after every process of the run has ended, should one have made it again.
  IsolatedHome(std::filesystem::path path, runner::ContainmentLedger::Lease& lease);
  IsolatedHome(IsolatedHome&& other) noexcept
      : path_(std::move(other.path_)),
        exceptions_at_start_(other.exceptions_at_start_),
        cleanup_(std::exchange(other.cleanup_, 0)),
        sweep_(std::exchange(other.sweep_, 0)) {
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
  runner::ContainmentLedger::CleanupId cleanup_ = 0;
  // Removes the home again at the run's very end, should a hidden process have made it anew.
  runner::ContainmentLedger::CleanupId sweep_ = 0;
};

/// The generic message that stops a case on an error the suite does not expect.
inline constexpr const char* kUnexpectedError = "unexpected error";

/// A fresh home in the system's temporary directory holding only .ruvize/settings.json, which
/// names the default tool path. Any failure stops the case with the unexpected-error message
/// (also when the run is ending and takes no more homes); a directory already made is removed as
/// the stop passes.
IsolatedHome make_isolated_home(runner::SourceLocation where = runner::SourceLocation::current());

}  // namespace suite
