#pragma once

// Linux with glibc only: the guard areas are found with pthread_getattr_np, getauxval(AT_EXECFN)
// and the stack size limit, and faults are told apart by the address the kernel reports.

#include <signal.h>

#include <cstddef>
#include <cstdint>

namespace runner {

/// Size of an alternate signal stack: large enough for the fault handler even when sanitizers
/// instrument it.
inline constexpr std::size_t kAltStackSize = 64 * 1024;

/// Gives the main thread its alternate signal stack and makes its guard area known, so that
/// the fault handler (fault_handler.hpp) can tell its overflow apart from other faults. Called
/// once, at the process's start, on the main thread.
void arm_overflow_detection();

/// When `signal` is a fault in the calling thread's guard area, reports the stack overflow on
/// standard error, ends the noted tool groups, unlinks the noted temporary files and aborts;
/// returns otherwise. Async-signal-safe.
void end_if_stack_overflow(int signal, const siginfo_t& info) noexcept;

/// For the rest of the calling thread's life, `memory` is its alternate signal stack and a
/// fault in [overflow_low, overflow_high) is reported as its stack overflow. The memory must
/// stay mapped until the thread has ended.
void use_alt_signal_stack(void* memory, std::size_t size, std::uintptr_t overflow_low,
                          std::uintptr_t overflow_high);

/// Called last on a thread that `use_alt_signal_stack` armed. Nothing needs undoing for the
/// system; but AddressSanitizer unmaps whatever alternate stack a thread still has when it
/// ends, as if it were its own, so under it the stack is given up first.
void leave_alt_signal_stack() noexcept;

/// For the lifetime of the object, the calling thread has an alternate signal stack and its
/// guard area is known to the fault handler, so its overflow is reported.
class AltSignalStack {
 public:
  AltSignalStack();
  ~AltSignalStack();
  AltSignalStack(const AltSignalStack&) = delete;
  AltSignalStack& operator=(const AltSignalStack&) = delete;

 private:
  void* memory_ = nullptr;
};

}  // namespace runner
