#pragma once

#include <sys/types.h>

namespace runner {

/// The whole life of the watchdog process (watchdog.hpp): reads the runner's messages from
/// `socket` until the runner stands it down, or until the socket closes without a word, when it
/// kills what the runner left running and removes the directories it was told of. Meanwhile it
/// notes the processes that become children of `runner` without being its tools (those that
/// left their tool's group and session, once their parent ended), to kill them too. Ends the
/// process.
[[noreturn]] void watch_over(int socket, pid_t runner);

}  // namespace runner
