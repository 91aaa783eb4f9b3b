#include "runner/execution/terminate_guard.hpp"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <memory>

#include "runner/core/emergency_cleanup.hpp"
#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/failure.hpp"
#include "runner/execution/failure_report.hpp"
#include "runner/execution/stop_payload.hpp"

namespace runner {
namespace {

thread_local SourceLocation guard_location;
std::terminate_handler previous_terminate = nullptr;
std::terminate_handler before_cleanup = nullptr;

// Whatever else a terminate does, the tools and temporary files of the run go with the process.
[[noreturn]] void clean_up_then_terminate() {
  emergency_cleanup();
  if (before_cleanup != nullptr) before_cleanup();
  std::abort();
}

[[noreturn]] void on_terminate() {
  // The process is going down: the case's output would be lost with its buffer, so it goes to
  // standard output ahead of the report, which then lands on standard error.
  const std::shared_ptr<CaptureBuffer> buffer = thread_capture();
  set_thread_capture(nullptr);
  if (buffer) {
    try {
      write_all(STDOUT_FILENO, buffer->contents(), "failed to write to standard output");
    } catch (const IoError&) {
      // The report still goes out, and the abort follows either way.
    }
  }
  write_failure_report(current_exception_message(), guard_location);
  emergency_cleanup();
  std::abort();
}

}  // namespace

void install_cleanup_on_terminate() {
  const std::terminate_handler previous = std::set_terminate(clean_up_then_terminate);
  if (previous != clean_up_then_terminate) before_cleanup = previous;
}

void install_abort_guard() {
  std::terminate_handler previous = std::set_terminate(on_terminate);
  if (previous != on_terminate) previous_terminate = previous;
}

void remove_abort_guard() {
  if (std::get_terminate() == on_terminate) std::set_terminate(previous_terminate);
}

AbortGuardScope::AbortGuardScope(bool active) : active_(active) {
  if (active_) install_abort_guard();
}

AbortGuardScope::~AbortGuardScope() {
  if (active_) remove_abort_guard();
}

GuardLocationScope::GuardLocationScope(const SourceLocation& where) { guard_location = where; }

GuardLocationScope::~GuardLocationScope() { guard_location = SourceLocation{}; }

}  // namespace runner
