#include "runner/execution/thread_stack.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "runner/execution/stack_overflow.hpp"

namespace runner {
namespace {

std::size_t page_size() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t round_up_to_pages(std::size_t size) {
  const std::size_t page = page_size();
  return (size + page - 1) / page * page;
}

std::optional<ThreadStack> map_thread_stack(std::size_t stack_size) {
  const std::size_t page = page_size();
  ThreadStack stack;
  stack.alt_stack_size = round_up_to_pages(kAltStackSize);
  stack.stack_size = round_up_to_pages(stack_size);
  stack.mapping_size = page + stack.alt_stack_size + page + stack.stack_size;
  void* mapping = ::mmap(nullptr, stack.mapping_size, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return std::nullopt;
  auto* low = static_cast<char*>(mapping);
  stack.mapping = mapping;
  stack.alt_stack = low + page;
  stack.stack = low + page + stack.alt_stack_size + page;
  if (::mprotect(stack.alt_stack, stack.alt_stack_size, PROT_READ | PROT_WRITE) != 0 ||
      ::mprotect(stack.stack, stack.stack_size, PROT_READ | PROT_WRITE) != 0) {
    ::munmap(mapping, stack.mapping_size);
    return std::nullopt;
  }
  return stack;
}

// Case threads come and go by the thousand; their stacks stay mapped and their touched pages
// resident, where a fresh system stack would be handed out with its pages released.
class ThreadStackPool {
 public:
  std::optional<ThreadStack> take(std::size_t stack_size) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (std::size_t i = free_.size(); i-- > 0;) {
        if (free_[i].stack_size >= stack_size) {
          const ThreadStack kept = free_[i];
          free_[i] = free_.back();
          free_.pop_back();
          return kept;
        }
      }
    }
    return map_thread_stack(stack_size);
  }

  void give(const ThreadStack& stack) noexcept {
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      free_.push_back(stack);
    } catch (...) {
      ::munmap(stack.mapping, stack.mapping_size);
    }
  }

 private:
  std::mutex mutex_;
  std::vector<ThreadStack> free_;
};

// Never destroyed: detached case threads may still run on their stacks while the process ends.
ThreadStackPool& pool() {
  static ThreadStackPool* const instance = new ThreadStackPool;
  return *instance;
}

}  // namespace

std::uintptr_t ThreadStack::overflow_low() const {
  return reinterpret_cast<std::uintptr_t>(stack) - page_size();
}

std::uintptr_t ThreadStack::overflow_high() const {
  return reinterpret_cast<std::uintptr_t>(stack) + page_size();
}

std::optional<ThreadStack> take_thread_stack(std::size_t stack_size) {
  return pool().take(stack_size);
}

void give_thread_stack(const ThreadStack& stack) noexcept { pool().give(stack); }

}  // namespace runner
