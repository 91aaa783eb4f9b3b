/*
 * Alternates a bounded poll with a direct write until the whole text is out or either one gives
 * up.
 */
#include "runner/core/standard_error.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace runner {

void tell_standard_error(std::string_view line) noexcept {
  constexpr int kPatienceMs = 200;
  std::size_t done = 0;
  while (done < line.size()) {
    pollfd writable{STDERR_FILENO, POLLOUT, 0};
    // The limit starts afresh on each pass, so it bounds one wait, not the whole call.
    if (::poll(&writable, 1, kPatienceMs) <= 0) return;
    const ssize_t written = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

}  // namespace runner
