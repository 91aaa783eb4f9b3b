#include "runner/execution/thread_stack.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

#include "runner/execution/kept_pool.hpp"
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

// Case threads come and go by the thousand; their stacks stay mapped and their touched pages
// resident, where a fresh system stack would be handed out with its pages released. Never
// destroyed: detached case threads may still run on their stacks while the process ends.
KeptPool<ThreadStack>& pool() {
  static auto* const instance = new KeptPool<ThreadStack>;
  return *instance;
}

}  // namespace

std::optional<ThreadStack> ThreadStack::map(std::size_t stack_size) {
  const std::size_t page = page_size();
  ThreadStack stack;
  stack.alt_stack_size_ = round_up_to_pages(kAltStackSize);
  stack.stack_size_ = round_up_to_pages(stack_size);
  const std::size_t mapping_size = page + stack.alt_stack_size_ + page + stack.stack_size_;
  void* mapping =
      ::mmap(nullptr, mapping_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return std::nullopt;
  auto* low = static_cast<char*>(mapping);
  stack.mapping_ = mapping;
  stack.mapping_size_ = mapping_size;
  stack.alt_stack_ = low + page;
  stack.stack_ = low + page + stack.alt_stack_size_ + page;
  if (::mprotect(stack.alt_stack_, stack.alt_stack_size_, PROT_READ | PROT_WRITE) != 0 ||
      ::mprotect(stack.stack_, stack.stack_size_, PROT_READ | PROT_WRITE) != 0) {
    return std::nullopt;  // the mapping goes with `stack`
  }
  return stack;
}

ThreadStack::ThreadStack(ThreadStack&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapping_size_(other.mapping_size_),
      stack_(other.stack_),
      stack_size_(other.stack_size_),
      alt_stack_(other.alt_stack_),
      alt_stack_size_(other.alt_stack_size_) {}

ThreadStack& ThreadStack::operator=(ThreadStack&& other) noexcept {
  if (this != &other) {
    unmap();
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapping_size_ = other.mapping_size_;
    stack_ = other.stack_;
    stack_size_ = other.stack_size_;
    alt_stack_ = other.alt_stack_;
    alt_stack_size_ = other.alt_stack_size_;
  }
  return *this;
}

ThreadStack::~ThreadStack() { unmap(); }

void ThreadStack::abandon() noexcept { mapping_ = nullptr; }

void ThreadStack::unmap() noexcept {
  if (mapping_ != nullptr) ::munmap(mapping_, mapping_size_);
  mapping_ = nullptr;
}

std::uintptr_t ThreadStack::overflow_low() const {
  return reinterpret_cast<std::uintptr_t>(stack_) - page_size();
}

std::uintptr_t ThreadStack::overflow_high() const {
  return reinterpret_cast<std::uintptr_t>(stack_) + page_size();
}

std::optional<ThreadStack> take_thread_stack(std::size_t stack_size) {
  std::optional<ThreadStack> kept = pool().take(
      [stack_size](const ThreadStack& stack) { return stack.stack_size() >= stack_size; });
  return kept ? std::move(kept) : ThreadStack::map(stack_size);
}

// Without room to keep it, the stack is unmapped as it goes out of scope here.
void give_thread_stack(ThreadStack stack) noexcept { pool().keep(stack); }

}  // namespace runner
