#pragma once

namespace runner {

/// Installs, once per process, the handler of the faults that end it from inside (SIGSEGV,
/// SIGBUS, SIGFPE, SIGILL and SIGABRT, in any thread). A stack overflow is reported and aborts
/// (stack_overflow.hpp); any other fault first ends the noted tool groups and unlinks the noted
/// temporary files (emergency_cleanup.hpp), then goes to the handler in place before this one,
/// then takes its default action, so that the wait status and core dump are the fault's own.
void install_fault_handler();

}  // namespace runner
