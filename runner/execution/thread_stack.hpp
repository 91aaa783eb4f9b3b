#pragma once

// Linux with glibc only: stacks are anonymous MAP_STACK mappings handed to pthread_attr_setstack.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace runner {

/// One mapping that carries everything a case thread needs for its stacks, from low to high
/// addresses: a guard page, the alternate signal stack, a guard page, the thread's stack. The
/// runner owns it, so the thread's guard is known without asking the system, and it is handed
/// to the next case thread once this one has been joined.
struct ThreadStack {
  void* mapping = nullptr;
  std::size_t mapping_size = 0;
  void* stack = nullptr;
  std::size_t stack_size = 0;
  void* alt_stack = nullptr;
  std::size_t alt_stack_size = 0;

  /// Addresses whose fault means the thread ran off the end of its stack: the guard page and
  /// the lowest page of the stack.
  std::uintptr_t overflow_low() const;
  std::uintptr_t overflow_high() const;
};

/// A kept stack of at least `stack_size` bytes, or a new one; nothing when memory cannot be
/// mapped (the caller then lets the system provide the stack).
std::optional<ThreadStack> take_thread_stack(std::size_t stack_size);

/// Keeps `stack` for a later thread. Only for stacks whose thread has been joined: a thread
/// still running, or detached, keeps its stack for good.
void give_thread_stack(const ThreadStack& stack) noexcept;

}  // namespace runner
