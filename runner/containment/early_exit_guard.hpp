#pragma once

namespace runner {

/// While it lives, a call of `exit` (from a case, a library it calls, anywhere but the end of
/// `test_main`) ends the process with status 101 instead of the status it was given, after a line
/// on standard error and after the run's tools are ended, its cleanups (the homes) run and its
/// temporary files unlinked: whatever status it asked for, a run cut short never passes.
class EarlyExitGuard {
 public:
  EarlyExitGuard();
  ~EarlyExitGuard();
  EarlyExitGuard(const EarlyExitGuard&) = delete;
  EarlyExitGuard& operator=(const EarlyExitGuard&) = delete;
};

}  // namespace runner
