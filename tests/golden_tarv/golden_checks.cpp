/*
 * Holds the output of one tool run against the golden files and stops the case through
 * runner::fail at the first thing that does not fit. A run result goes through require_launched
 * first, which leaves a ToolOutput for the checks to take. The exit code and standard output
 * checks read their golden file through read_or_fail, so an unreadable file stops the case just as
 * a mismatch does. The caller's `where` is handed down through each of these steps, so that a
 * failure names the line of the case and not one in here.
 */
#include "tests/golden_tarv/golden_checks.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <variant>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/text.hpp"
#include "runner/execution/failure.hpp"
#include "tests/golden_tarv/exit_code_file.hpp"
#include "tests/golden_tarv/isolated_home.hpp"
#include "tests/golden_tarv/project_paths.hpp"

namespace suite {
namespace {

/// Why `file` cannot be read as a golden file, or nothing when it is a regular file.
std::optional<std::string> not_regular(const runner::FileDescriptor& file) {
  struct stat info {};
  // Asks the open descriptor, not the path, so the file judged here is the very one read
  // afterwards, even if the path is replaced in between.
  if (fstat(file.get(), &info) != 0) return std::strerror(errno);
  if (S_ISREG(info.st_mode)) return std::nullopt;
  // Opening a directory read-only succeeds, so it has to be refused here; the text is the system's
  // own, "Is a directory".
  if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  return "not a regular file";
}

/// Reads the whole file into `bytes`; on failure returns false with the system's description.
/// Only a regular file is read: opened without waiting, so that a FIFO or a device put in a
/// golden file's place is refused at once instead of holding the case.
bool read_bytes(const std::filesystem::path& path, std::string& bytes, std::string& error) {
  try {
    // O_NOCTTY keeps a terminal found at the path from becoming the controlling terminal of the
    // process.
    const runner::FileDescriptor file = runner::FileDescriptor::open(
        path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, "cannot open " + path.string());
    if (std::optional<std::string> refused = not_regular(file)) {
      error = std::move(*refused);
      return false;
    }
    bytes = file.read_to_end("cannot read " + path.string());
    return true;
  } catch (const runner::IoError& failure) {
    // Only the system's description is passed on; read_or_fail puts the path in front of it, so
    // the contexts given above are not needed in the message.
    error = std::strerror(failure.os_code());
    return false;
  }
}

std::string read_or_fail(const std::filesystem::path& path, bool as_text, SourceLocation where) {
  std::string bytes;
  std::string error;
  if (!read_bytes(path, bytes, error)) {
    runner::fail("Failed to read " + path.string() + ": " + error, where);
  }
  // Only exit code files have to be UTF-8. Golden standard output may hold any bytes, such as a
  // lone 0xFF, and is compared as it is.
  if (as_text && !runner::is_valid_utf8(bytes)) {
    runner::fail("Failed to read " + path.string() + ": stream did not contain valid UTF-8", where);
  }
  return bytes;
}

}  // namespace

std::int32_t GoldenDir::exit_code(std::string_view name, SourceLocation where) const {
  const std::string text = read_or_fail(dir_ / (std::string(name) + ".exitcode"), true, where);
  const auto parsed = parse_exit_code(text);
  if (const auto* error = std::get_if<ExitCodeError>(&parsed)) {
    runner::fail(std::string(kUnexpectedError) + ": " + describe(*error), where);
  }
  // Reached only when a number was parsed, since runner::fail leaves by throwing.
  return std::get<std::int32_t>(parsed);
}

std::string GoldenDir::stdout_bytes(std::string_view name, SourceLocation where) const {
  return read_or_fail(dir_ / (std::string(name) + ".stdout"), false, where);
}

void GoldenDir::check_exit_code(std::string_view name, const ToolOutput& output,
                                SourceLocation where) const {
  // The actual code is taken first: a missing golden file is reported only after the run.
  const std::int32_t actual = suite::exit_code(output);
  // Inside the class this name means the member that reads the golden file; it hides the free
  // function, which is why the call above is qualified.
  const std::int32_t expected = exit_code(name, where);
  if (actual == expected) return;
  const std::string message = "exit code mismatch for " + std::string(name);
  runner::fail(equality_failure_text(std::to_string(actual), std::to_string(expected), message),
               where);
}

void GoldenDir::check_stdout(std::string_view name, const ToolOutput& output,
                             SourceLocation where) const {
  const std::string expected = stdout_bytes(name, where);
  // Output cut at the limit never matches: what the tool wrote in full is unknown.
  if (output.stdout_bytes == expected && output.stdout_dropped == 0) return;
  // Decimal lists make invisible differences show: "a\r\n" against "a\n" reads [97, 13, 10]
  // against [97, 10].
  std::string text = equality_failure_text(byte_list(output.stdout_bytes), byte_list(expected));
  // Without the note, a cut output whose kept part equals the golden bytes would fail with two
  // identical lists.
  if (output.stdout_dropped > 0) {
    text += "\nnote: the output was cut at " + std::to_string(output.stdout_bytes.size()) +
            " bytes (TARV_TOOL_OUTPUT_LIMIT); " + std::to_string(output.stdout_dropped) +
            " more bytes were not kept";
  }
  runner::fail(text, where);
}

GoldenDir golden_dir() { return GoldenDir(project_dir() / "tests/golden/tarv"); }

std::string stderr_text(const ToolOutput& output) {
  return runner::utf8_lossy(output.stderr_bytes);
}

void check_stderr_contains(const ToolOutput& output, std::string_view marker,
                           std::string_view failure_text, SourceLocation where) {
  // The search runs on the decoded text, so the failure shows exactly what was searched. An empty
  // marker is found in any text and never stops the case.
  const std::string text = stderr_text(output);
  if (text.find(marker) != std::string::npos) return;
  runner::fail(std::string(failure_text) + text, where);
}

ToolOutput require_launched(RunResult result, std::string_view launch_message,
                            SourceLocation where) {
  if (auto* error = std::get_if<LaunchError>(&result)) {
    runner::fail(std::string(launch_message) + ": " + error->description, where);
  }
  return std::get<ToolOutput>(std::move(result));
}

bool exists_at(const std::filesystem::path& path) {
  // With an error code, exists does not throw, for example when a directory on the way may not be
  // searched; the answer is then false.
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

std::string byte_list(std::string_view bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ", ";
    // Where char is signed, the byte 0xFF would come out as -1 without the cast; with it, it is
    // 255.
    text += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  text += "]";
  return text;
}

}  // namespace suite
