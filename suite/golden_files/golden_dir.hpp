#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "runner/core/source_location.hpp"
#include "suite/golden_files/check_texts.hpp"
#include "suite/golden_files/golden_updates.hpp"
#include "suite/tool_runs/quoted_output.hpp"
#include "suite/tool_runs/tool_run.hpp"

namespace suite {

using runner::SourceLocation;

/// The directory of the golden files and the checks that read them. Every check reads its
/// file when it runs; nothing is cached. What a check does with a golden file that is missing or
/// does not match follows `TARV_GOLDEN` (see `check_exit_code`).
class GoldenDir {
 public:
  /// The golden files in `dir`; the files that `overwrite` and `new` write are told to `log`.
  explicit GoldenDir(std::filesystem::path dir, GoldenUpdateLog& log = golden_update_log())
      : dir_(std::move(dir)), log_(&log) {}

  const std::filesystem::path& path() const { return dir_; }

  /// The number in "<name>.exitcode"; stops the case when the file cannot be read, is not
  /// UTF-8 or holds no number.
  std::int32_t exit_code(std::string_view name,
                         SourceLocation where = SourceLocation::current()) const;

  /// The bytes of "<name>.stdout"; stops the case when the file cannot be read.
  std::string stdout_bytes(std::string_view name,
                           SourceLocation where = SourceLocation::current()) const;

  /// Stops the case unless the run's exit code equals the golden one of `name`, after a line
  /// with the command that accepts it. Under `TARV_GOLDEN=overwrite` a missing or different file
  /// is rewritten with the exit code instead and the check holds; under `new` the exit code goes
  /// to "<name>.exitcode.new" and the case stops as under `check`. A check that holds removes a
  /// pending ".new" file of its own.
  void check_exit_code(std::string_view name, const ToolOutput& output,
                       SourceLocation where = SourceLocation::current()) const;

  /// As `check_exit_code`, for the run's standard output and the golden bytes of `name`; a
  /// mismatch also prints a diff of the golden lines against the actual ones first, and the
  /// failure lists the bytes of both (`kQuotedOutputBytes` of each at most). Output cut at the
  /// output limit never matches and is never written: the failure says where it was cut.
  void check_stdout(std::string_view name, const ToolOutput& output,
                    SourceLocation where = SourceLocation::current()) const;

  /// What follows when `file` does not hold `actual`: under `overwrite` the file is rewritten;
  /// otherwise what `explain` shows is printed with the line that says how to accept `actual`,
  /// and the case stops with its message. Nothing is explained when nothing stops.
  void settle_mismatch(const std::filesystem::path& file, std::string_view actual,
                       SourceLocation where, const Explain& explain) const;

 private:
  /// Writes `bytes` to `file` atomically and tells the log; a failure stops the case.
  void write_golden(const std::filesystem::path& file, std::string_view bytes,
                    SourceLocation where) const;

  std::filesystem::path dir_;
  GoldenUpdateLog* log_;
};

/// Removes the pending file an earlier `new` run left for `file`: it says nothing once the
/// check holds.
void drop_pending(const std::filesystem::path& file);

/// Where `TARV_GOLDEN=new` puts what would go to the golden file `file`: "<file>.new".
std::filesystem::path pending_path(const std::filesystem::path& file);

/// The project's golden directory, <project>/tests/golden/tarv.
GoldenDir golden_dir();

}  // namespace suite
