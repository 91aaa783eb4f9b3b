#pragma once

#include <stdexcept>
#include <string>

namespace runner {

/// A failed write, flush or file operation of the run's output; carries the OS error code
/// (0 when there is none). The top of the runner catches it and ends the process with 101.
class IoError : public std::runtime_error {
 public:
  IoError(int os_code, const std::string& context);

  int os_code() const { return os_code_; }
  /// What was being done, as the thrower said it ("cannot create log file <path>").
  const std::string& context() const { return context_; }
  /// The error in debug form: its kind, the OS error code and the system's message.
  std::string describe() const;

 private:
  int os_code_;
  std::string context_;
};

/// Throws `IoError` for the current `errno`.
[[noreturn]] void throw_io_error(const std::string& context);

}  // namespace runner
