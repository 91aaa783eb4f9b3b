#pragma once

// Linux with glibc only: stacks are anonymous MAP_STACK mappings handed to pthread_attr_setstack.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace runner {

/// One mapping that carries everything a case thread needs for its stacks, from low to high
/// addresses: a guard page, the alternate signal stack, a guard page, the thread's stack. The
/// runner owns it, so the thread's guard is known without asking the system, and it is handed
/// to the next case thread once this one has been joined. Owning and move-only: the mapping is
/// unmapped with the object, unless it went back to the pool or was abandoned.
class ThreadStack {
 public:
  /// Maps a new stack of at least `stack_size` bytes; nothing when memory cannot be mapped.
  static std::optional<ThreadStack> map(std::size_t stack_size);

  /// Takes over `other`'s mapping, leaving `other` without one.
  ThreadStack(ThreadStack&& other) noexcept;
  /// Unmaps the mapping held, then takes over `other`'s.
  ThreadStack& operator=(ThreadStack&& other) noexcept;
  ThreadStack(const ThreadStack&) = delete;
  ThreadStack& operator=(const ThreadStack&) = delete;
  /// Unmaps the mapping, if the object still holds one.
  ~ThreadStack();

  /// Gives up the mapping without unmapping it: for a detached thread, which runs on it until
  /// the process ends.
  void abandon() noexcept;

  /// The whole mapping, guards included; null once moved from or abandoned.
  void* mapping() const { return mapping_; }
  /// The thread's stack: its lowest address and its size.
  void* stack() const { return stack_; }
  std::size_t stack_size() const { return stack_size_; }
  /// The alternate signal stack: its lowest address and its size.
  void* alt_stack() const { return alt_stack_; }
  std::size_t alt_stack_size() const { return alt_stack_size_; }

  /// Addresses whose fault means the thread ran off the end of its stack: the guard page and
  /// the lowest page of the stack.
  std::uintptr_t overflow_low() const;
  std::uintptr_t overflow_high() const;

 private:
  ThreadStack() = default;
  void unmap() noexcept;

  void* mapping_ = nullptr;
  std::size_t mapping_size_ = 0;
  void* stack_ = nullptr;
  std::size_t stack_size_ = 0;
  void* alt_stack_ = nullptr;
  std::size_t alt_stack_size_ = 0;
};

/// A kept stack of at least `stack_size` bytes, or a new one; nothing when memory cannot be
/// mapped (the caller then lets the system provide the stack).
std::optional<ThreadStack> take_thread_stack(std::size_t stack_size);

/// Keeps `stack` for a later thread. Only for stacks whose thread has been joined: a thread
/// still running, or detached, keeps its stack for good.
void give_thread_stack(ThreadStack stack) noexcept;

}  // namespace runner
