#pragma once

namespace runner {

/// Installs, once per process, the SIGSEGV/SIGBUS handler that tells a stack overflow apart
/// from other faults, and gives the calling thread its alternate signal stack.
void arm_overflow_detection();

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
