#pragma once

#include <variant>

namespace runner {

/// The process exits with `status` as any program does: `test_main` returns it from `main`, and
/// the static destructors and exit handlers run.
struct ExitNormally {
  int status = 0;
  bool operator==(const ExitNormally&) const = default;
};

/// The process exits with `status` at once, past the static destructors and exit handlers: case
/// threads the run abandoned may still be running, and what they use must outlive them.
struct ExitAbandoningThreads {
  int status = 0;
  bool operator==(const ExitAbandoningThreads&) const = default;
};

/// The process ends by `signal`, the one that interrupted the run, with its default action, so
/// that its parent sees it die of that signal (a shell shows 128 + its number).
struct EndBySignal {
  int signal = 0;
  bool operator==(const EndBySignal&) const = default;
};

/// How the process ends: the value a run hands back up to `test_main`, which alone ends it.
///
/// The process is ended elsewhere only where `test_main` cannot be asked, and then through
/// `end_process` too:
/// - a second interrupt, and a report still unfinished one grace after the run gave up its
///   cases, end the process on the signal watch's thread (signal_watch.cpp): the main thread
///   is the one that does not come back;
/// - a case that calls `exit` is ended by the early-exit guard's exit handler
///   (early_exit_guard.cpp): the main thread is no longer `test_main`'s by then.
/// Not ends the runner chooses, and so not made here: `std::terminate`, a stack overflow and
/// the other faults end the process as crashes (terminate_guard.cpp, fault_handler.cpp), and
/// the watchdog's `_exit` (watchdog_process.cpp) ends a child process of its own.
using ProcessEnd = std::variant<ExitNormally, ExitAbandoningThreads, EndBySignal>;

/// The one place the process ends: answers the status of an `ExitNormally`, for `test_main` to
/// return from `main`; ends the process here for the other kinds, and never returns from them.
/// Flushes nothing: the C streams' buffers go out only if the caller flushes them first.
int end_process(const ProcessEnd& end);

}  // namespace runner
