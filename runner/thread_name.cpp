/*
 * Keeps each thread's name twice in thread-local storage: whole for reports, and as a bounded C
 * string for signal handlers.
 */
#include "runner/thread_name.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace runner {
namespace {

// Linux allows 16 bytes with the closing NUL; pthread_setname_np refuses a longer name outright,
// so it is cut beforehand.
constexpr std::size_t kOsNameLimit = 15;
constexpr std::size_t kSignalNameSize = 256;

thread_local std::optional<std::string> full_name;
// A plain array, because signal handlers must not touch the string's heap storage.
thread_local char signal_name[kSignalNameSize];

}  // namespace

void set_thread_name(const std::string& name) {
  full_name = name;
  const std::size_t kept = std::min(name.size(), kSignalNameSize - 1);
  std::memcpy(signal_name, name.data(), kept);
  signal_name[kept] = '\0';
  const std::string os_name = name.substr(0, kOsNameLimit);
  pthread_setname_np(pthread_self(), os_name.c_str());
}

std::string thread_name() { return full_name.value_or("<unnamed>"); }

const char* thread_name_for_signal() noexcept {
  // A thread named with an empty string gets "", not null, because full_name is then set.
  return signal_name[0] == '\0' && !full_name ? nullptr : signal_name;
}

long os_thread_id() noexcept { return static_cast<long>(::syscall(SYS_gettid)); }

}  // namespace runner
