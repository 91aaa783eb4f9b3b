/*
 * Compares a tool run's exit code and standard output with golden files, and settles a mismatch by
 * the configured golden mode. Each check reads its golden file into either a value or a failure
 * message, lets refuse_unfinished_run object, then compares. A file that cannot be read takes the
 * same path as a mismatch, so that the writing modes can create it. Writes go through
 * write_golden, which needs a lease from the containment ledger and reports to the log. The code
 * relies on runner::fail not returning.
 */
#include "suite/golden_files/golden_dir.hpp"

#include <iostream>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>

#include "runner/containment/containment_ledger.hpp"
#include "runner/core/thread_name.hpp"
#include "runner/core/utf8.hpp"
#include "runner/execution/failure.hpp"
#include "suite/golden_files/accept_command.hpp"
#include "suite/golden_files/atomic_file.hpp"
#include "suite/golden_files/exit_code_file.hpp"
#include "suite/golden_files/golden_read.hpp"
#include "suite/golden_files/line_diff.hpp"
#include "suite/golden_files/run_verdicts.hpp"
#include "suite/homes/isolated_home.hpp"
#include "suite/settings/project_paths.hpp"
#include "suite/settings/suite_settings.hpp"
#include "suite/tool_runs/quoted_output.hpp"

namespace suite {
namespace {

/// Why a golden file could not be used: the message of the stop that reports it.
struct ReadFailure {
  std::string message;
};

// ReadFailure is a type of its own so that a variant of text or failure does not hold std::string
// twice, which std::get_if by type would reject.
template <typename Value>
using OrFailure = std::variant<Value, ReadFailure>;

// as_text is set for exit codes, whose parser needs valid UTF-8; standard output is taken as raw
// bytes.
OrFailure<std::string> read_golden(const std::filesystem::path& path, bool as_text) {
  std::string bytes;
  std::string failure;
  if (!read_golden_bytes(path, "Failed to read " + path.string(), bytes, failure)) {
    return ReadFailure{std::move(failure)};
  }
  if (as_text && !runner::is_valid_utf8(bytes)) {
    return ReadFailure{"Failed to read " + path.string() + ": stream did not contain valid UTF-8"};
  }
  return bytes;
}

OrFailure<std::int32_t> read_exit_code(const std::filesystem::path& path) {
  OrFailure<std::string> text = read_golden(path, true);
  if (auto* failure = std::get_if<ReadFailure>(&text)) return std::move(*failure);
  const auto parsed = parse_exit_code(std::get<std::string>(text));
  if (const auto* error = std::get_if<ExitCodeError>(&parsed)) {
    return ReadFailure{std::string(kUnexpectedError) + ": " + describe(*error)};
  }
  return std::get<std::int32_t>(parsed);
}

// Turns a stored failure into a stop at the caller's location. The plain getters use it, so for
// them a missing file stops the case in every golden mode.
template <typename Value>
Value value_or_fail(OrFailure<Value> read, SourceLocation where) {
  if (auto* failure = std::get_if<ReadFailure>(&read)) runner::fail(failure->message, where);
  return std::get<Value>(std::move(read));
}

}  // namespace

std::int32_t GoldenDir::exit_code(std::string_view name, SourceLocation where) const {
  return value_or_fail(read_exit_code(dir_ / (std::string(name) + ".exitcode")), where);
}

std::string GoldenDir::stdout_bytes(std::string_view name, SourceLocation where) const {
  return value_or_fail(read_golden(dir_ / (std::string(name) + ".stdout"), false), where);
}

void GoldenDir::check_exit_code(std::string_view name, const ToolOutput& output,
                                SourceLocation where) const {
  // The actual code is taken first: a missing golden file is reported only after the run.
  const std::int32_t actual = suite::exit_code(output);
  const std::filesystem::path file = dir_ / (std::string(name) + ".exitcode");
  const OrFailure<std::int32_t> expected = read_exit_code(file);
  // Null means that the golden file gave no usable number, and then expected holds the message.
  // The pointer and the lambda below refer to locals, so neither may be kept beyond this call.
  const std::int32_t* golden = std::get_if<std::int32_t>(&expected);
  const auto explain = [&] {
    return FailureExplanation{
        "", golden != nullptr
                ? equality_failure_text(std::to_string(actual), std::to_string(*golden),
                                        "exit code mismatch for " + std::string(name))
                : std::get<ReadFailure>(expected).message};
  };
  // Comes before the comparison, so a run refused here can neither pass on a matching code nor
  // reach a write.
  refuse_unfinished_run(output, where, explain);
  if (golden != nullptr && *golden == actual) {
    drop_pending(file);
    return;
  }
  // The added newline is trimmed again on reading: code 3 is stored as "3\n" and parsed as 3.
  settle_mismatch(file, std::to_string(actual) + "\n", where, explain);
}

void GoldenDir::check_stdout(std::string_view name, const ToolOutput& output,
                             SourceLocation where) const {
  const std::filesystem::path file = dir_ / (std::string(name) + ".stdout");
  const OrFailure<std::string> expected = read_golden(file, false);
  const std::string* golden = std::get_if<std::string>(&expected);
  // Built only on demand, since quoting both outputs is wasted work when the check holds.
  const auto failure_text = [&] {
    return golden == nullptr ? std::get<ReadFailure>(expected).message
                             : equality_failure_text(quoted_byte_list(output.stdout_bytes),
                                                     quoted_byte_list(*golden));
  };
  refuse_unfinished_run(output, where, [&] { return FailureExplanation{"", failure_text()}; });
  // Output cut at the limit never matches, nor is it ever written as golden: what the tool wrote
  // in full is unknown.
  if (output.stdout_dropped > 0) {
    // Stops before the mode is looked at, so even overwrite leaves the golden file alone, and kept
    // bytes that happen to equal it do not pass.
    runner::fail(
        failure_text() + cut_output_note(output.stdout_bytes.size(), output.stdout_dropped), where);
  }
  // Bytes are compared exactly, with nothing trimmed. A missing file is not an empty one: a run
  // that prints nothing still mismatches when golden is null.
  if (golden != nullptr && *golden == output.stdout_bytes) {
    drop_pending(file);
    return;
  }
  settle_mismatch(file, output.stdout_bytes, where, [&] {
    if (golden == nullptr) return FailureExplanation{"", failure_text()};
    // On standard error, as the failure report that it explains, when nothing captures them.
    return FailureExplanation{unified_diff(*golden, output.stdout_bytes, file.string(), "actual"),
                              failure_text()};
  });
}

// Returns only under Overwrite; the other modes end in runner::fail, without which New would run
// on into Check. Explain is called just in those two, so an overwrite never computes a diff.
void GoldenDir::settle_mismatch(const std::filesystem::path& file, std::string_view actual,
                                SourceLocation where, const Explain& explain) const {
  switch (suite_settings().golden) {
    case GoldenMode::Overwrite:
      write_golden(file, actual, where);
      // Dropped only after the write succeeded, so a failed overwrite keeps the earlier pending
      // result.
      drop_pending(file);
      return;
    case GoldenMode::New: {
      const std::filesystem::path pending = pending_path(file);
      // Written before anything is printed: if the write fails, the case stops with that error and
      // no line claims that a pending file exists.
      write_golden(pending, actual, where);
      const FailureExplanation explanation = explain();
      // Joined into one string so that the diff and the hint go out in a single insertion, not in
      // several that another thread's output could split.
      std::cerr << explanation.shown + "pending result written to " + pending.string() +
                       "; accept it with: make accept\n";
      runner::fail(explanation.failure, where);
    }
    case GoldenMode::Check: {
      const FailureExplanation explanation = explain();
      // The command is built from the current thread's name, so the hint depends on which thread
      // runs the check.
      std::cerr << explanation.shown +
                       "accept this result with: " + overwrite_command(runner::thread_name()) +
                       "\n";
      runner::fail(explanation.failure, where);
    }
  }
}

void GoldenDir::write_golden(const std::filesystem::path& file, std::string_view bytes,
                             SourceLocation where) const {
  // Held until the file is written and counted: a run that has begun to end waits for a write
  // under way and starts none, so its closing count is the truth.
  const std::optional<runner::ContainmentLedger::Lease> admitted =
      runner::containment_ledger().admit_result_write();
  if (!admitted) runner::fail("did not write " + file.string() + ": the run is ending", where);
  try {
    replace_file_atomically(file, bytes);
  } catch (const std::system_error& error) {
    runner::fail("Failed to write " + file.string() + ": " + error.code().message(), where);
  }
  // Reached only after the replacement succeeded, and still under the lease. Under New the path
  // recorded is that of the pending file.
  log_->record(file);
}

// Having no pending file is the usual case and no error. A removal that does fail is ignored, so
// it cannot fail a check that holds.
void drop_pending(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(pending_path(file), ignored);
}

std::filesystem::path pending_path(const std::filesystem::path& file) {
  std::filesystem::path pending = file;
  // Appends to the file name instead of replacing its extension: "a.stdout" and "a.exitcode"
  // become "a.stdout.new" and "a.exitcode.new", where replacing would give both "a.new".
  pending += ".new";
  return pending;
}

GoldenDir golden_dir() { return GoldenDir(project_dir() / "tests/golden/tarv"); }

}  // namespace suite
