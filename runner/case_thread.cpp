/*
 * Starts a function on a new POSIX thread with a given name and a configurable stack size.
 * start_named_thread passes both in a heap-allocated ThreadStart to thread_main, which names the
 * thread, sets up the alternate signal stack and then calls the body. The stack size is worked out
 * once and shared by all later calls.
 */
#include "runner/case_thread.hpp"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "runner/environment.hpp"
#include "runner/failure.hpp"
#include "runner/stack_overflow.hpp"
#include "runner/thread_name.hpp"

namespace runner {
namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* argument) {
  const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
  set_thread_name(start->name);
  const AltSignalStack alt_stack;
  start->body();
  return nullptr;
}

}  // namespace

std::size_t parse_min_stack(const std::optional<std::string>& value) {
  if (!value) return kDefaultStackSize;
  std::string_view digits = *value;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return kDefaultStackSize;
  std::size_t size = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return kDefaultStackSize;
    const auto digit = static_cast<std::size_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With a 64-bit size,
    // 1844674407370955161 may take a final 5 but not a 6.
    if (size > (SIZE_MAX - digit) / 10) return kDefaultStackSize;
    size = size * 10 + digit;
  }
  const auto smallest = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  // Small values, "0" included, are raised to the platform minimum.
  return size < smallest ? smallest : size;
}

std::size_t min_stack_size() {
  static const std::size_t size = parse_min_stack(process_environment()(kMinStackVar));
  return size;
}

std::optional<pthread_t> start_named_thread(const std::string& name,
                                            const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int error = pthread_attr_setstacksize(&attr, min_stack_size());
  auto start = std::make_unique<ThreadStart>(ThreadStart{name, body});
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, &attr, thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (error == EAGAIN) return std::nullopt;
  if (error != 0) {
    fail("failed to spawn thread to run test: " + std::string(std::strerror(error)) +
         " (os error " + std::to_string(error) + ")");
  }
  // The thread may already have freed the block; release() only forgets the pointer.
  start.release();  // the new thread owns it now
  return thread;
}

}  // namespace runner
