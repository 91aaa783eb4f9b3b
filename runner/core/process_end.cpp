#include "runner/core/process_end.hpp"

#include <signal.h>
#include <unistd.h>

#include "runner/core/overloaded.hpp"

namespace runner {

int end_process(const ProcessEnd& end) {
  return std::visit(Overloaded{
                        [](const ExitNormally& exit) { return exit.status; },
                        [](const ExitAbandoningThreads& exit) -> int { ::_exit(exit.status); },
                        [](const EndBySignal& by) -> int {
                          // The signal may be handled or blocked in this thread (the signal watch
                          // blocks it): its default action, on this thread, is what ends the
                          // process.
                          struct sigaction default_action {};
                          default_action.sa_handler = SIG_DFL;
                          ::sigaction(by.signal, &default_action, nullptr);
                          sigset_t only;
                          sigemptyset(&only);
                          sigaddset(&only, by.signal);
                          ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
                          ::raise(by.signal);
                          // A signal whose default action does not end the process: the status a
                          // shell would have shown.
                          ::_exit(128 + by.signal);
                        },
                    },
                    end);
}

}  // namespace runner
