#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "runner/cli/environment.hpp"
#include "runner/execution/thread_stack.hpp"

namespace runner {

/// Stack size of case threads when the minimum-stack variable does not give one.
inline constexpr std::size_t kDefaultStackSize = 2 * 1024 * 1024;

/// Reads a minimum-stack value: an optional "+" then decimal digits; anything else is ignored
/// and gives the default. Sizes below the system's minimum are raised to it.
std::size_t parse_min_stack(const std::optional<std::string>& value);

/// Gives case threads the environment whose minimum-stack variable is read at the first thread
/// start after this call and kept; until a call, the variable reads as absent.
void configure_case_threads(EnvLookup env);

/// The stack size of case threads, read through the configured environment at the first call
/// and kept.
std::size_t min_stack_size();

/// A thread started by `start_named_thread`, with the stacks the runner lent it.
struct NamedThread {
  pthread_t id{};
  /// Absent when the system provided the stack.
  std::optional<ThreadStack> stack;
};

/// Starts `body` on a new thread named `name` with the case stack size and an alternate
/// signal stack. Returns nothing when the system's thread limit is reached (the caller then
/// runs the work itself); any other failure stops the calling thread with a failure.
std::optional<NamedThread> start_named_thread(std::string name, std::function<void()> body);

/// Waits for the thread to end and keeps its stacks for a later one.
void join_named_thread(const NamedThread& thread);

/// Lets the thread finish on its own; its stacks stay with it.
void detach_named_thread(const NamedThread& thread);

}  // namespace runner
