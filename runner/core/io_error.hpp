#pragma once

#include <string>
#include <system_error>

namespace runner {

/// The one error for a failed system call, in the runner and in the suite alike: a
/// `std::system_error` in the generic category carrying the OS error code (0 when there is none).
///
/// How errors travel, so that each is told once and in its place:
/// - a failed check stops the case (`fail`); the case's report says why;
/// - a failed write of the run's outputs (report, log, JUnit file, marker files) is an `IoError`,
///   caught once at the top of the runner, which prints it and ends the process with 101;
/// - settings are read and refused before any output, with a message naming the variable;
/// - a tool that cannot be started is a `LaunchError` of its run, not an exception.
///
/// It has two texts, one for each reader, both after the context the thrower gave:
/// - the runner's reports (`what`): "<context>: <kind> (os error <n>): <system's message>";
///   a report line that names what was being done in its own words takes the part after the
///   context alone (`describe`);
/// - the suite's failures (`plain`): "<context>: <system's message>", as the system tells it.
class IoError : public std::system_error {
 public:
  IoError(int os_code, const std::string& context);

  /// The runner's report text: the context, then the error in debug form.
  const char* what() const noexcept override { return report_.c_str(); }

  int os_code() const { return code().value(); }
  /// What was being done, as the thrower said it ("cannot create log file <path>").
  const std::string& context() const { return context_; }
  /// The report text without the context: its kind, the OS error code and the system's message.
  std::string describe() const;
  /// The suite's text: the context and the system's message alone, without the runner's kinds.
  std::string plain() const { return context_ + ": " + code().message(); }

 private:
  std::string context_;
  std::string report_;
};

/// Throws `IoError` for the current `errno`.
[[noreturn]] void throw_io_error(const std::string& context);

}  // namespace runner
