#include "runner/execution/stack_overflow.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "runner/core/emergency_cleanup.hpp"
#include "runner/core/sanitizers.hpp"
#include "runner/core/thread_name.hpp"
#include "runner/execution/kept_pool.hpp"

namespace runner {
namespace {

struct GuardRange {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
};

thread_local GuardRange guard_range;

// AddressSanitizer unmaps whatever alternate stack a thread still has when it ends.
constexpr bool kSanitizerUnmapsAltStacks = kAddressSanitized;

std::size_t page_size() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

bool set_alt_stack(void* memory, std::size_t size) {
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = size;
  return sigaltstack(&stack, nullptr) == 0;
}

void disable_alt_stack() noexcept {
  stack_t stack{};
  stack.ss_flags = SS_DISABLE;
  sigaltstack(&stack, nullptr);
}

// The guard lies just below the lowest usable address of the stack. The main thread's guard is
// not reported by the system, so a page on either side of that boundary counts.
GuardRange current_guard_range() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return {};
  void* stack_address = nullptr;
  std::size_t stack_size = 0;
  std::size_t guard_size = 0;
  pthread_attr_getstack(&attr, &stack_address, &stack_size);
  pthread_attr_getguardsize(&attr, &guard_size);
  pthread_attr_destroy(&attr);
  const auto low_end = reinterpret_cast<std::uintptr_t>(stack_address);
  const std::size_t below = guard_size > page_size() ? guard_size : page_size();
  return {low_end - below, low_end + page_size()};
}

// The main thread's stack grows down from the top of the process's first stack mapping, where
// the kernel stores the executable's file name last (followed by one null pointer), to the
// stack size limit. Worked out here because the system's answer for the main thread reads and
// parses the whole memory map; that answer stays the fallback when the reckoning does not fit.
GuardRange main_thread_guard_range() {
  const auto* file_name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  rlimit limit{};
  if (file_name == nullptr || ::getrlimit(RLIMIT_STACK, &limit) != 0 ||
      limit.rlim_cur == RLIM_INFINITY) {
    return current_guard_range();
  }
  const std::uintptr_t page = page_size();
  const std::uintptr_t names_end =
      reinterpret_cast<std::uintptr_t>(file_name) + std::strlen(file_name) + 1 + sizeof(void*);
  const std::uintptr_t top = (names_end + page - 1) / page * page;
  const auto here = reinterpret_cast<std::uintptr_t>(&limit);
  if (top != names_end || here >= top || limit.rlim_cur >= top || top - here > limit.rlim_cur) {
    return current_guard_range();
  }
  const std::uintptr_t low_end = (top - limit.rlim_cur) / page * page;
  return {low_end - page, low_end + page};
}

// Only async-signal-safe calls in what the fault handler reaches: write(2), kill(2), unlink(2)
// and abort.
std::size_t format_decimal(long value, char* out) {
  char digits[24];
  std::size_t count = 0;
  unsigned long rest = value < 0 ? 0UL : static_cast<unsigned long>(value);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  for (std::size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

void append(char* buffer, std::size_t& used, std::size_t capacity, std::string_view text) {
  const std::size_t kept = text.size() < capacity - used ? text.size() : capacity - used;
  std::memcpy(buffer + used, text.data(), kept);
  used += kept;
}

void report_overflow() {
  char message[512];
  std::size_t used = 0;
  const std::string_view name = thread_name_for_signal();
  append(message, used, sizeof message, "\nthread '");
  append(message, used, sizeof message, name.data() == nullptr ? "<unknown>" : name);
  append(message, used, sizeof message, "' (");
  char tid[24];
  append(message, used, sizeof message, std::string_view(tid, format_decimal(os_thread_id(), tid)));
  append(message, used, sizeof message, ") has overflowed its stack\n");
  // A loop of its own rather than the runner's `write_all`, which may allocate and throw: this
  // runs inside the fault handler, where only async-signal-safe calls are allowed.
  std::size_t done = 0;
  while (done < used) {
    const ssize_t written = ::write(STDERR_FILENO, message + done, used - done);
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
}

// Alternate stacks outlive their threads and are handed to the next ones: case threads are
// short-lived, and unmapping memory in a process with several threads makes the kernel flush
// the address translations of every processor that runs one of them.
// Never destroyed: threads still running at exit give their stacks back after statics are gone.
KeptPool<void*>& alt_stack_pool() {
  static auto* const pool = new KeptPool<void*>;
  return *pool;
}

void* take_alt_stack() {
  if (std::optional<void*> kept = alt_stack_pool().take([](void*) { return true; })) return *kept;
  void* memory =
      ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

/// Keeps `memory` for a later thread; without room to keep it, unmaps it.
void give_alt_stack(void* memory) noexcept {
  if (!alt_stack_pool().keep(memory)) ::munmap(memory, kAltStackSize);
}

}  // namespace

void end_if_stack_overflow(int signal, const siginfo_t& info) noexcept {
  if (signal != SIGSEGV && signal != SIGBUS) return;
  const auto address = reinterpret_cast<std::uintptr_t>(info.si_addr);
  if (guard_range.high == 0 || address < guard_range.low || address >= guard_range.high) return;
  report_overflow();
  emergency_cleanup();
  std::abort();
}

void arm_overflow_detection() {
  // Static storage: costs no mapping, and the main thread keeps it until the process ends.
  alignas(16) static char main_alt_stack[kAltStackSize];
  if (set_alt_stack(main_alt_stack, sizeof main_alt_stack)) guard_range = main_thread_guard_range();
}

void use_alt_signal_stack(void* memory, std::size_t size, std::uintptr_t overflow_low,
                          std::uintptr_t overflow_high) {
  if (set_alt_stack(memory, size)) guard_range = {overflow_low, overflow_high};
}

void leave_alt_signal_stack() noexcept {
  if constexpr (kSanitizerUnmapsAltStacks) disable_alt_stack();
}

AltSignalStack::AltSignalStack() {
  memory_ = take_alt_stack();
  if (memory_ == nullptr) return;
  if (!set_alt_stack(memory_, kAltStackSize)) {
    give_alt_stack(memory_);
    memory_ = nullptr;
    return;
  }
  guard_range = current_guard_range();
}

AltSignalStack::~AltSignalStack() {
  guard_range = {};
  if (memory_ == nullptr) return;
  disable_alt_stack();
  give_alt_stack(memory_);
}

}  // namespace runner
