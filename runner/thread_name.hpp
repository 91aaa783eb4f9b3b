#pragma once

#include <string>

namespace runner {

/// Names the calling thread: the full name for failure reports, at most 15 bytes of it for the
/// operating system.
void set_thread_name(const std::string& name);

/// The calling thread's name, or "<unnamed>" when it was never named.
std::string thread_name();

/// The calling thread's name as a C string for signal handlers; null when it has none. Names
/// longer than the fixed storage are cut.
const char* thread_name_for_signal() noexcept;

/// The operating system's numeric identifier of the calling thread.
long os_thread_id() noexcept;

}  // namespace runner
