#pragma once

// Suite-specific test support: a golden file of the project that a run under test could write,
// put back as it was whatever the run did.

#include <filesystem>
#include <fstream>
#include <string>

#include "suite/golden_files/golden_dir.hpp"
#include "testing/files.hpp"

namespace runner::test_support {

/// The bytes of the project's golden file `name` now, put back as they were when it goes: a run
/// that wrote into it is a failed test, not a damaged project.
class GoldenFileGuard {
 public:
  explicit GoldenFileGuard(const std::string& name)
      : path_(suite::golden_dir().path() / name), bytes_(file_bytes(path_)) {}
  ~GoldenFileGuard() {
    if (unchanged()) return;
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes_;
  }
  GoldenFileGuard(const GoldenFileGuard&) = delete;
  GoldenFileGuard& operator=(const GoldenFileGuard&) = delete;

  bool unchanged() const { return file_bytes(path_) == bytes_; }
  std::filesystem::path pending() const { return suite::pending_path(path_); }

 private:
  std::filesystem::path path_;
  std::string bytes_;
};

}  // namespace runner::test_support
