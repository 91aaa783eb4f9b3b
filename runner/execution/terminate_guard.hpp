#pragma once

#include "runner/core/source_location.hpp"

namespace runner {

/// Makes every terminate of the process end the noted tool groups and unlink the noted temporary
/// files (emergency_cleanup.hpp) before the handling in place goes on. Installed once at start.
void install_cleanup_on_terminate();

/// While installed, a failure that cannot be caught first writes the failing thread's
/// captured bytes to standard output, then its failure report, then ends the noted tool groups,
/// unlinks the noted temporary files and aborts.
void install_abort_guard();
/// Restores the handling in place before `install_abort_guard`.
void remove_abort_guard();

/// Keeps the abort guard in place for the lifetime of the object when `active`.
class AbortGuardScope {
 public:
  explicit AbortGuardScope(bool active);
  ~AbortGuardScope();
  AbortGuardScope(const AbortGuardScope&) = delete;
  AbortGuardScope& operator=(const AbortGuardScope&) = delete;

 private:
  bool active_;
};

/// For the lifetime of the object, a failure report that the abort guard writes on the calling
/// thread is placed at `where`: the throw site of an uncaught failure is unknown.
class GuardLocationScope {
 public:
  explicit GuardLocationScope(const SourceLocation& where);
  ~GuardLocationScope();
  GuardLocationScope(const GuardLocationScope&) = delete;
  GuardLocationScope& operator=(const GuardLocationScope&) = delete;
};

}  // namespace runner
