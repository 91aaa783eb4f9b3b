#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runner/core/source_location.hpp"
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
  /// otherwise `explain` prints what shows the difference and answers the stop's message, which
  /// ends the case after the line that says how to accept `actual`. Nothing is explained when
  /// nothing stops.
  void settle_mismatch(const std::filesystem::path& file, std::string_view actual,
                       SourceLocation where, const std::function<std::string()>& explain) const;

 private:
  /// Writes `bytes` to `file` atomically and tells the log; a failure stops the case.
  void write_golden(const std::filesystem::path& file, std::string_view bytes,
                    SourceLocation where) const;

  std::filesystem::path dir_;
  GoldenUpdateLog* log_;
};

/// Stops the case when the run did not finish by itself (a signal ended it, or the runner sent
/// its group one): whatever it left is never held to be what the tool does, and is never
/// written. Says how it was ended, then stops with `explain`'s message and no line that offers
/// to accept it.
void refuse_unfinished_run(const ToolOutput& output, SourceLocation where,
                           const std::function<std::string()>& explain);

/// The line a failure ends with when the output it quotes was cut at the output limit: `kept`
/// bytes were kept, `dropped` more were not.
std::string cut_output_note(std::size_t kept, std::size_t dropped);

/// Reads the whole golden file at `path` into `bytes`; on failure returns false with the
/// system's description. Only a regular file is read, opened without waiting, so that a FIFO or
/// a device put in its place is refused at once instead of holding the case.
bool read_golden_bytes(const std::filesystem::path& path, std::string& bytes, std::string& error);

/// Removes the pending file an earlier `new` run left for `file`: it says nothing once the
/// check holds.
void drop_pending(const std::filesystem::path& file);

/// Where `TARV_GOLDEN=new` puts what would go to the golden file `file`: "<file>.new".
std::filesystem::path pending_path(const std::filesystem::path& file);

/// The project's golden directory, <project>/tests/golden/tarv.
GoldenDir golden_dir();

/// The run's standard error decoded as UTF-8, ill-formed parts replaced by U+FFFD.
std::string stderr_text(const ToolOutput& output);

/// Stops the case with `failure_text` followed by the standard-error text (`kQuotedOutputBytes`
/// of it at most) unless that text contains `marker`.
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

}  // namespace suite
