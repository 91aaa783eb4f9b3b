/*
 * Latches the first request, its signal and deadline together under the mutex, and calls the waker
 * whether it was set before or after.
 */
#include "runner/containment/interrupt.hpp"

#include <utility>

namespace runner {

bool Interrupt::request(int signal) {
  std::function<void()> wake;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (requested_.load(std::memory_order_relaxed)) return false;
    signal_ = signal;
    deadline_ = Clock::now() + patience_;
    requested_.store(true, std::memory_order_release);
    // Copied so that it is called without the mutex: a waker that asks for `signal` or `deadline`
    // would otherwise deadlock.
    wake = wake_;
  }
  if (wake) wake();
  return true;
}

int Interrupt::signal() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return signal_;
}

Interrupt::Clock::time_point Interrupt::requested_at() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return deadline_ - patience_;
}

Interrupt::Clock::time_point Interrupt::deadline() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return deadline_;
}

void Interrupt::set_waker(std::function<void()> wake) {
  bool already = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    wake_ = std::move(wake);
    // Read under the same lock that stores the waker, so a concurrent `request` either copies this
    // waker or is seen here.
    already = requested_.load(std::memory_order_relaxed);
  }
  if (already && wake_) wake_();
}

}  // namespace runner
