#pragma once

#include "runner/core/source_location.hpp"

namespace runner {

/// While installed, a failure that cannot be caught first writes the failing thread's
/// captured bytes to standard output, then its failure report, then aborts.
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
