#include "suite/golden_files/golden_checks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <system_error>
#include <variant>

#include "runner/containment/containment_ledger.hpp"
#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/signal_name.hpp"
#include "runner/core/text.hpp"
#include "runner/core/thread_name.hpp"
#include "runner/execution/failure.hpp"
#include "suite/golden_files/accept_command.hpp"
#include "suite/golden_files/atomic_file.hpp"
#include "suite/golden_files/exit_code_file.hpp"
#include "suite/golden_files/golden_inventory.hpp"
#include "suite/golden_files/line_diff.hpp"
#include "suite/homes/isolated_home.hpp"
#include "suite/settings/project_paths.hpp"
#include "suite/settings/suite_settings.hpp"

namespace suite {
namespace {

/// Why a golden file could not be used: the message of the stop that reports it.
struct ReadFailure {
  std::string message;
};

template <typename Value>
using OrFailure = std::variant<Value, ReadFailure>;

/// Why `file` cannot be read as a golden file, or nothing when it is a regular file.
std::optional<std::string> not_regular(const runner::FileDescriptor& file) {
  struct stat info {};
  if (fstat(file.get(), &info) != 0) return std::strerror(errno);
  if (S_ISREG(info.st_mode)) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  return "not a regular file";
}

/// Reads the whole file into `bytes`; on failure returns false with the system's description.
/// Only a regular file is read: opened without waiting, so that a FIFO or a device put in a
/// golden file's place is refused at once instead of holding the case.
bool read_bytes(const std::filesystem::path& path, std::string& bytes, std::string& error) {
  golden_reads().note(path);
  try {
    const runner::FileDescriptor file = runner::FileDescriptor::open(
        path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, "cannot open " + path.string());
    if (std::optional<std::string> refused = not_regular(file)) {
      error = std::move(*refused);
      return false;
    }
    bytes = file.read_to_end("cannot read " + path.string());
    return true;
  } catch (const runner::IoError& failure) {
    error = failure.code().message();
    return false;
  }
}

OrFailure<std::string> read_golden(const std::filesystem::path& path, bool as_text) {
  std::string bytes;
  std::string error;
  if (!read_bytes(path, bytes, error)) {
    return ReadFailure{"Failed to read " + path.string() + ": " + error};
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

template <typename Value>
Value value_or_fail(OrFailure<Value> read, SourceLocation where) {
  if (auto* failure = std::get_if<ReadFailure>(&read)) runner::fail(failure->message, where);
  return std::get<Value>(std::move(read));
}

/// Why the run did not finish by itself, when it did not: a signal ended it, or the runner sent
/// its group one while it ran.
std::optional<std::string> how_the_run_was_ended(const ToolOutput& output) {
  if (WIFSIGNALED(output.wait_status)) {
    const int signal = WTERMSIG(output.wait_status);
    return "the tool was ended by signal " + std::to_string(signal) + " (" +
           runner::signal_name(signal) + ")";
  }
  if (output.runner_signal != 0) {
    return "the tool was sent " + runner::signal_name(output.runner_signal) +
           " by the runner while it ran";
  }
  return std::nullopt;
}

}  // namespace

// What a run that did not finish left (the -1 that stands for an exit code, output cut short,
// what a tool does when told to stop) says nothing about what the tool does.
void refuse_unfinished_run(const ToolOutput& output, SourceLocation where,
                           const std::function<std::string()>& explain) {
  const std::optional<std::string> ended = how_the_run_was_ended(output);
  if (!ended) return;
  const std::string failure = explain();
  std::cerr << *ended << ": a run that did not finish by itself is never accepted\n";
  runner::fail(failure, where);
}

std::string cut_output_note(std::size_t kept, std::size_t dropped) {
  return "\nnote: the output was cut at " + std::to_string(kept) +
         " bytes (TARV_TOOL_OUTPUT_LIMIT); " + std::to_string(dropped) +
         " more bytes were not kept";
}

bool read_golden_bytes(const std::filesystem::path& path, std::string& bytes, std::string& error) {
  return read_bytes(path, bytes, error);
}

void drop_pending(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(pending_path(file), ignored);
}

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
  const std::int32_t* golden = std::get_if<std::int32_t>(&expected);
  const auto explain = [&] {
    return golden != nullptr
               ? equality_failure_text(std::to_string(actual), std::to_string(*golden),
                                       "exit code mismatch for " + std::string(name))
               : std::get<ReadFailure>(expected).message;
  };
  refuse_unfinished_run(output, where, explain);
  if (golden != nullptr && *golden == actual) {
    drop_pending(file);
    return;
  }
  settle_mismatch(file, std::to_string(actual) + "\n", where, explain);
}

void GoldenDir::check_stdout(std::string_view name, const ToolOutput& output,
                             SourceLocation where) const {
  const std::filesystem::path file = dir_ / (std::string(name) + ".stdout");
  const OrFailure<std::string> expected = read_golden(file, false);
  const std::string* golden = std::get_if<std::string>(&expected);
  refuse_unfinished_run(output, where, [&] {
    return golden == nullptr ? std::get<ReadFailure>(expected).message
                             : equality_failure_text(quoted_byte_list(output.stdout_bytes),
                                                     quoted_byte_list(*golden));
  });
  // Output cut at the limit never matches, nor is it ever written as golden: what the tool wrote
  // in full is unknown.
  if (output.stdout_dropped > 0) {
    std::string text = golden == nullptr
                           ? std::get<ReadFailure>(expected).message
                           : equality_failure_text(quoted_byte_list(output.stdout_bytes),
                                                   quoted_byte_list(*golden));
    text += cut_output_note(output.stdout_bytes.size(), output.stdout_dropped);
    runner::fail(text, where);
  }
  if (golden != nullptr && *golden == output.stdout_bytes) {
    drop_pending(file);
    return;
  }
  settle_mismatch(file, output.stdout_bytes, where, [&] {
    if (golden == nullptr) return std::get<ReadFailure>(expected).message;
    // On standard error, as the failure report that it explains, when nothing captures them.
    std::cerr << unified_diff(*golden, output.stdout_bytes, file.string(), "actual");
    return equality_failure_text(quoted_byte_list(output.stdout_bytes), quoted_byte_list(*golden));
  });
}

void GoldenDir::settle_mismatch(const std::filesystem::path& file, std::string_view actual,
                                SourceLocation where,
                                const std::function<std::string()>& explain) const {
  switch (suite_settings().golden) {
    case GoldenMode::Overwrite:
      write_golden(file, actual, where);
      drop_pending(file);
      return;
    case GoldenMode::New: {
      const std::filesystem::path pending = pending_path(file);
      write_golden(pending, actual, where);
      const std::string failure = explain();
      std::cerr << "pending result written to " << pending.string()
                << "; accept it with: make accept\n";
      runner::fail(failure, where);
    }
    case GoldenMode::Check: {
      const std::string failure = explain();
      std::cerr << "accept this result with: " << overwrite_command(runner::thread_name()) << "\n";
      runner::fail(failure, where);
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
  log_->record(file);
}

std::filesystem::path pending_path(const std::filesystem::path& file) {
  std::filesystem::path pending = file;
  pending += ".new";
  return pending;
}

GoldenDir golden_dir() { return GoldenDir(project_dir() / "tests/golden/tarv"); }

std::string stderr_text(const ToolOutput& output) {
  return runner::utf8_lossy(output.stderr_bytes);
}

void check_stderr_contains(const ToolOutput& output, std::string_view marker,
                           std::string_view failure_text, SourceLocation where) {
  const std::string text = stderr_text(output);
  if (text.find(marker) != std::string::npos) return;
  runner::fail(std::string(failure_text) + quoted_text(output.stderr_bytes), where);
}

ToolOutput require_launched(RunResult result, std::string_view launch_message,
                            SourceLocation where) {
  if (auto* error = std::get_if<LaunchError>(&result)) {
    runner::fail(std::string(launch_message) + ": " + error->description, where);
  }
  return std::get<ToolOutput>(std::move(result));
}

bool exists_at(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error) && !error;
}

std::string equality_failure_text(std::string_view left, std::string_view right,
                                  std::optional<std::string_view> message) {
  std::string text = "assertion `left == right` failed";
  if (message) text.append(": ").append(*message);
  text.append("\n  left: ").append(left).append("\n right: ").append(right);
  return text;
}

}  // namespace suite
