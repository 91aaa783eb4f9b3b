#pragma once

#include <signal.h>

namespace runner {

/// The signals that interrupt a run: they are passed on to the tools as they are.
inline constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

/// The other signals whose default action ends the process and that come from outside it (the
/// ones a fault raises are the fault handlers' business): without them taken, Ctrl-\, a timer
/// or a resource limit would end the run with nothing cleaned up, or the watchdog with nothing
/// watched.
inline constexpr int kOtherEndingSignals[] = {SIGQUIT,   SIGUSR1, SIGUSR2,  SIGALRM,
                                              SIGVTALRM, SIGPROF, SIGXCPU,  SIGXFSZ,
                                              SIGIO,     SIGPWR,  SIGSTKFLT};

}  // namespace runner
