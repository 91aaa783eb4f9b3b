#include "runner/core/thread_name.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace runner {
namespace {

constexpr std::size_t kOsNameLimit = 15;

// A view, not a string: a thread-local object with a destructor costs every thread a
// registration and an exit-time call, and case threads come by the thousand. Signal handlers
// read it too, which a heap-backed string would not allow.
thread_local const char* name_data = nullptr;
thread_local std::size_t name_size = 0;

}  // namespace

void set_report_name(std::string_view name) {
  name_data = name.data();
  name_size = name.size();
}

void set_thread_name(std::string_view name) {
  set_report_name(name);
  char os_name[kOsNameLimit + 1];
  const std::size_t kept = std::min(name.size(), kOsNameLimit);
  std::memcpy(os_name, name.data(), kept);
  os_name[kept] = '\0';
  pthread_setname_np(pthread_self(), os_name);
}

std::string thread_name() {
  return name_data == nullptr ? std::string("<unnamed>") : std::string(name_data, name_size);
}

std::string_view thread_name_for_signal() noexcept {
  return name_data == nullptr ? std::string_view() : std::string_view(name_data, name_size);
}

long os_thread_id() noexcept { return static_cast<long>(::syscall(SYS_gettid)); }

}  // namespace runner
