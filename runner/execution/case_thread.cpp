#include "runner/execution/case_thread.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "runner/containment/signal_forwarding.hpp"
#include "runner/core/thread_name.hpp"
#include "runner/execution/failure.hpp"
#include "runner/execution/stack_overflow.hpp"

namespace runner {
namespace {

// What the new thread needs to know of its lent stack. The stack itself stays with the
// `NamedThread` handle, which gives it back to the pool once the thread has been joined.
struct LentStack {
  void* alt_stack;
  std::size_t alt_stack_size;
  std::uintptr_t overflow_low;
  std::uintptr_t overflow_high;
};

struct ThreadStart {
  std::string name;
  std::function<void()> body;
  std::optional<LentStack> stack;
};

void run_body(const ThreadStart& start) {
  if (start.stack) {
    const LentStack& stack = *start.stack;
    use_alt_signal_stack(stack.alt_stack, stack.alt_stack_size, stack.overflow_low,
                         stack.overflow_high);
    start.body();
    leave_alt_signal_stack();
  } else {
    const AltSignalStack alt_stack;
    start.body();
  }
}

void* thread_main(void* argument) {
  const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
  // What the case starts must not inherit the signals the runner keeps blocked.
  take_forwarded_signals();
  set_thread_name(start->name);
  run_body(*start);
  return nullptr;
}

// Hands the thread a stack of the runner's own where one can be had, else lets the system
// provide one of `size`.
int set_thread_stack(pthread_attr_t& attr, std::optional<ThreadStack>& stack, std::size_t size) {
  stack = take_thread_stack(size);
  if (stack) {
    const int error = pthread_attr_setstack(&attr, stack->stack(), stack->stack_size());
    if (error == 0) return 0;
    give_thread_stack(std::move(*stack));
    stack.reset();
  }
  return pthread_attr_setstacksize(&attr, size);
}

LentStack lent(const ThreadStack& stack) {
  return {stack.alt_stack(), stack.alt_stack_size(), stack.overflow_low(), stack.overflow_high()};
}

}  // namespace

std::optional<NamedThread> start_named_thread(std::string name, std::function<void()> body,
                                              std::size_t stack_size,
                                              ThreadCreateFn create_thread) {
  auto start =
      std::make_unique<ThreadStart>(ThreadStart{std::move(name), std::move(body), std::nullopt});
  std::optional<ThreadStack> stack;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int error = set_thread_stack(attr, stack, stack_size);
  if (stack) start->stack = lent(*stack);
  pthread_t id{};
  if (error == 0) error = create_thread(&id, &attr, thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (error != 0 && stack) give_thread_stack(std::move(*stack));
  if (error == EAGAIN) return std::nullopt;
  if (error != 0) {
    fail("failed to spawn thread to run test: " + std::string(std::strerror(error)) +
         " (os error " + std::to_string(error) + ")");
  }
  start.release();  // the new thread owns it now
  return NamedThread(id, std::move(stack));
}

NamedThread::NamedThread(pthread_t id, std::optional<ThreadStack> stack)
    : id_(id), attached_(true), stack_(std::move(stack)) {}

NamedThread::NamedThread(NamedThread&& other) noexcept
    : id_(other.id_),
      attached_(std::exchange(other.attached_, false)),
      stack_(std::move(other.stack_)) {
  other.stack_.reset();
}

NamedThread& NamedThread::operator=(NamedThread&& other) noexcept {
  if (this != &other) {
    if (attached_) detach();
    id_ = other.id_;
    attached_ = std::exchange(other.attached_, false);
    stack_ = std::move(other.stack_);
    other.stack_.reset();
  }
  return *this;
}

NamedThread::~NamedThread() {
  if (attached_) detach();
}

// A failing pthread_join or pthread_detach means this handle's own record is wrong (the thread
// was already joined or detached, or never existed): a broken invariant of the runner, not a
// condition of the system a run could meet, so it is asserted rather than raised. Without
// assertions the stack is kept mapped, since the thread may still be running on it.
void NamedThread::join() {
  assert(attached_ && "a case thread is joined once, and never after it was detached");
  joined(pthread_join(id_, nullptr));
}

bool NamedThread::join_until(std::chrono::steady_clock::time_point deadline) {
  assert(attached_ && "a case thread is joined once, and never after it was detached");
  // pthread_timedjoin_np takes a wall-clock time, so the steady deadline is carried over as the
  // time left. It is used rather than pthread_clockjoin_np because ThreadSanitizer knows it (a
  // join it does not know reads as a leaked thread); a clock jump only makes one wait of the
  // caller's polling loop shorter or longer.
  const auto left = std::max(deadline - std::chrono::steady_clock::now(),
                             std::chrono::steady_clock::duration::zero());
  const auto since_epoch = (std::chrono::system_clock::now() + left).time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  timespec until{};
  until.tv_sec = static_cast<time_t>(seconds.count());
  until.tv_nsec = static_cast<long>((since_epoch - seconds) / std::chrono::nanoseconds(1));
  const int error = pthread_timedjoin_np(id_, nullptr, &until);
  if (error == ETIMEDOUT) return false;
  joined(error);
  return true;
}

void NamedThread::joined(int error) {
  attached_ = false;
  assert(error == 0 && "pthread_join failed on a case thread this handle held");
  if (!stack_) return;
  if (error == 0) {
    give_thread_stack(std::move(*stack_));
  } else {
    stack_->abandon();
  }
  stack_.reset();
}

void NamedThread::detach() {
  assert(attached_ && "a case thread is detached once, and never after it was joined");
  const int error = pthread_detach(id_);
  attached_ = false;
  assert(error == 0 && "pthread_detach failed on a case thread this handle held");
  (void)error;
  if (stack_) stack_->abandon();
  stack_.reset();
}

}  // namespace runner
