#include "runner/execution/case_thread.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "runner/cli/environment.hpp"
#include "runner/cli/lazy_env_setting.hpp"
#include "runner/cli/number_parsing.hpp"
#include "runner/execution/failure.hpp"
#include "runner/execution/stack_overflow.hpp"
#include "runner/execution/thread_name.hpp"

namespace runner {
namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> body;
  std::optional<ThreadStack> stack;
};

void run_body(const ThreadStart& start) {
  if (start.stack) {
    const ThreadStack& stack = *start.stack;
    use_alt_signal_stack(stack.alt_stack, stack.alt_stack_size, stack.overflow_low(),
                         stack.overflow_high());
    start.body();
    leave_alt_signal_stack();
  } else {
    const AltSignalStack alt_stack;
    start.body();
  }
}

void* thread_main(void* argument) {
  const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
  set_thread_name(start->name);
  run_body(*start);
  return nullptr;
}

// Hands the thread a stack of the runner's own where one can be had, else lets the system
// provide one of the case stack size.
int set_thread_stack(pthread_attr_t& attr, std::optional<ThreadStack>& stack) {
  stack = take_thread_stack(min_stack_size());
  if (stack) {
    const int error = pthread_attr_setstack(&attr, stack->stack, stack->stack_size);
    if (error == 0) return 0;
    give_thread_stack(*stack);
    stack.reset();
  }
  return pthread_attr_setstacksize(&attr, min_stack_size());
}

std::size_t read_min_stack(const EnvLookup& env) { return parse_min_stack(env(kMinStackVar)); }

// Never destroyed, so that no thread still running at exit can find it gone.
LazyEnvSetting<std::size_t>& min_stack_setting() {
  static auto* const setting = new LazyEnvSetting<std::size_t>(read_min_stack);
  return *setting;
}

}  // namespace

std::size_t parse_min_stack(const std::optional<std::string>& value) {
  if (!value) return kDefaultStackSize;
  const ParsedNumber parsed = parse_word(*value);
  if (!parsed.value) return kDefaultStackSize;
  const auto smallest = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  return std::max(static_cast<std::size_t>(*parsed.value), smallest);
}

void configure_case_threads(EnvLookup env) { min_stack_setting().configure(std::move(env)); }

std::size_t min_stack_size() { return min_stack_setting().get(); }

std::optional<NamedThread> start_named_thread(std::string name, std::function<void()> body) {
  auto start =
      std::make_unique<ThreadStart>(ThreadStart{std::move(name), std::move(body), std::nullopt});
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int error = set_thread_stack(attr, start->stack);
  NamedThread thread{{}, start->stack};
  if (error == 0) error = pthread_create(&thread.id, &attr, thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (error != 0 && thread.stack) give_thread_stack(*thread.stack);
  if (error == EAGAIN) return std::nullopt;
  if (error != 0) {
    fail("failed to spawn thread to run test: " + std::string(std::strerror(error)) +
         " (os error " + std::to_string(error) + ")");
  }
  start.release();  // the new thread owns it now
  return thread;
}

void join_named_thread(const NamedThread& thread) {
  pthread_join(thread.id, nullptr);
  if (thread.stack) give_thread_stack(*thread.stack);
}

void detach_named_thread(const NamedThread& thread) { pthread_detach(thread.id); }

}  // namespace runner
