#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "runner/core/source_location.hpp"
#include "tests/golden_tarv/tool_run.hpp"

namespace suite {

using runner::SourceLocation;

/// The directory of the golden files and the checks that read them. Every check reads its
/// file when it runs; nothing is cached.
class GoldenDir {
 public:
  explicit GoldenDir(std::filesystem::path dir) : dir_(std::move(dir)) {}

  const std::filesystem::path& path() const { return dir_; }

  /// The number in "<name>.exitcode"; stops the case when the file cannot be read, is not
  /// UTF-8 or holds no number.
  std::int32_t exit_code(std::string_view name,
                         SourceLocation where = SourceLocation::current()) const;

  /// The bytes of "<name>.stdout"; stops the case when the file cannot be read.
  std::string stdout_bytes(std::string_view name,
                           SourceLocation where = SourceLocation::current()) const;

  /// Stops the case unless the run's exit code equals the golden one of `name`.
  void check_exit_code(std::string_view name, const ToolOutput& output,
                       SourceLocation where = SourceLocation::current()) const;

  /// Stops the case unless the run's standard output equals the golden bytes of `name`; output
  /// cut at the output limit never does, and the failure says where it was cut.
  void check_stdout(std::string_view name, const ToolOutput& output,
                    SourceLocation where = SourceLocation::current()) const;

 private:
  std::filesystem::path dir_;
};

/// The project's golden directory, <project>/tests/golden/tarv.
GoldenDir golden_dir();

/// The run's standard error decoded as UTF-8, ill-formed parts replaced by U+FFFD.
std::string stderr_text(const ToolOutput& output);

/// Stops the case with `failure_text` followed by the standard-error text unless that text
/// contains `marker`.
void check_stderr_contains(const ToolOutput& output, std::string_view marker,
                           std::string_view failure_text,
                           SourceLocation where = SourceLocation::current());

/// The output of a run that started; stops the case with "<launch_message>: <error>" otherwise.
ToolOutput require_launched(RunResult result, std::string_view launch_message,
                            SourceLocation where = SourceLocation::current());

/// Whether anything exists at `path`, links followed; an error while looking counts as absent.
bool exists_at(const std::filesystem::path& path);

/// The failure text of an equality check: the assertion line with an optional message, then
/// the left and right values on their own lines, colons aligned.
std::string equality_failure_text(std::string_view left, std::string_view right,
                                  std::optional<std::string_view> message = std::nullopt);

/// `bytes` as a list of decimal numbers: "[1, 2]", "[]" when empty.
std::string byte_list(std::string_view bytes);

}  // namespace suite
