#pragma once

#include <pthread.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "runner/core/records.hpp"
#include "runner/execution/thread_stack.hpp"

namespace runner {

/// Creates a thread as pthread_create does. Case threads are created through one, so that
/// tests can make the start fail as the system would.
using ThreadCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

/// A thread started by `start_named_thread`, with the stack the runner lent it. Move-only, and
/// ended on purpose with `join` or `detach`. A handle dropped with its thread still attached
/// detaches it: the threads left so are cases abandoned when a run stops early (fail-fast, an
/// I/O error), which the process never waits for, and whose stacks must stay mapped under them
/// until it ends. Joining there instead could hang the runner on a case that never returns.
class NamedThread {
 public:
  NamedThread(NamedThread&& other) noexcept;
  /// Detaches the thread held, if still attached, then takes over `other`'s.
  NamedThread& operator=(NamedThread&& other) noexcept;
  NamedThread(const NamedThread&) = delete;
  NamedThread& operator=(const NamedThread&) = delete;
  /// Detaches the thread if neither `join` nor `detach` was called.
  ~NamedThread();

  /// Waits for the thread to end, then gives its stack back to the pool for a later thread.
  void join();
  /// Waits for the thread to end until `deadline` (on the steady clock) at most; when it ended,
  /// joins it as `join` does and answers true, else leaves it attached and answers false.
  bool join_until(std::chrono::steady_clock::time_point deadline);
  /// Lets the thread finish on its own; its stack stays mapped for good.
  void detach();

  /// Whether the thread is still attached (neither joined nor detached).
  bool joinable() const { return attached_; }
  /// The stack lent to the thread while it is attached; null when the system provided it.
  const ThreadStack* stack() const { return stack_ ? &*stack_ : nullptr; }

 private:
  friend std::optional<NamedThread> start_named_thread(std::string name, std::function<void()> body,
                                                       std::size_t stack_size,
                                                       ThreadCreateFn create_thread);
  NamedThread(pthread_t id, std::optional<ThreadStack> stack);
  /// Records the end of a join that answered `error`, and gives the stack back.
  void joined(int error);

  pthread_t id_{};
  bool attached_ = false;
  std::optional<ThreadStack> stack_;
};

/// Starts `body` on a new thread named `name` with a stack of `stack_size` bytes and an
/// alternate signal stack. Returns nothing when the system's thread limit is reached (the caller
/// then runs the work itself); any other failure stops the calling thread with a failure.
std::optional<NamedThread> start_named_thread(std::string name, std::function<void()> body,
                                              std::size_t stack_size = kDefaultStackSize,
                                              ThreadCreateFn create_thread = pthread_create);

}  // namespace runner
