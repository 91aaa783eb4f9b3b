#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

#include "runner/core/records.hpp"

namespace runner {

/// A request to end a run early, made at most once (by a signal, or by a test), with the time
/// the cases still running get after it before the run gives them up.
class Interrupt {
 public:
  using Clock = std::chrono::steady_clock;

  /// Cases still running when the request comes get `patience` to end.
  explicit Interrupt(Duration patience) : patience_(patience) {}

  /// Records the request of `signal` unless one was made before, and calls the waker; answers
  /// whether this request was the first.
  bool request(int signal);
  /// Whether a request was made.
  bool requested() const { return requested_.load(std::memory_order_acquire); }
  /// The signal of the request; 0 before one.
  int signal() const;
  /// When the request was made.
  Clock::time_point requested_at() const;
  /// When the cases still running are given up: the request's time plus the patience.
  Clock::time_point deadline() const;
  /// Has `wake` called when the request is made, at once when it was made already; an empty
  /// function calls nobody.
  void set_waker(std::function<void()> wake);

 private:
  mutable std::mutex mutex_;
  std::atomic<bool> requested_{false};
  int signal_ = 0;
  Clock::time_point deadline_{};
  Duration patience_;
  std::function<void()> wake_;
};

}  // namespace runner
