#pragma once

// Linux with glibc only: pthread_setname_np and the gettid system call.

#include <string>
#include <string_view>

namespace runner {

/// Names the calling thread: the full name for failure reports, at most 15 bytes of it for the
/// operating system. The text is not copied: it must stay valid for the rest of the thread's
/// life (a literal, or a string that the thread's starter keeps until the thread ends).
void set_thread_name(std::string_view name);

/// Names the calling thread for failure reports only, leaving its name in the system alone:
/// for the main thread, whose system name is the process's name in ps, top and pkill. The same
/// lifetime rule as `set_thread_name` applies.
void set_report_name(std::string_view name);

/// The calling thread's name, or "<unnamed>" when it was never named.
std::string thread_name();

/// The calling thread's name for signal handlers (reading it touches no heap); a view without
/// data when the thread has none.
std::string_view thread_name_for_signal() noexcept;

/// The operating system's numeric identifier of the calling thread.
long os_thread_id() noexcept;

}  // namespace runner
