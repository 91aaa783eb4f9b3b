#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "runner/core/records.hpp"

namespace runner {

/// Carries case outcomes from any number of case threads to the runner's thread. Held by
/// shared pointer so that threads abandoned by an early end can still send harmlessly.
class OutcomeChannel {
 public:
  using Clock = std::chrono::steady_clock;

  /// Queues an outcome and wakes the receiver.
  void send(CaseOutcome outcome) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(outcome));
    }
    ready_.notify_one();
  }

  /// Waits without a limit for the next outcome.
  CaseOutcome receive() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !queue_.empty(); });
    return take(lock);
  }

  /// Waits until `deadline` at most; nothing when no outcome came in time, or when `wake` was
  /// called since the last wait that ended without an outcome.
  std::optional<CaseOutcome> receive_until(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_until(lock, deadline, [this] { return !queue_.empty() || woken_; });
    return take_or_wake(lock);
  }

  /// Waits without a limit for the next outcome; nothing when `wake` was called since the last
  /// wait that ended without an outcome.
  std::optional<CaseOutcome> receive_unless_woken() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !queue_.empty() || woken_; });
    return take_or_wake(lock);
  }

  /// Ends the receiver's current (or next) wait that returns nothing in place of an outcome.
  void wake() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      woken_ = true;
    }
    ready_.notify_one();
  }

 private:
  std::optional<CaseOutcome> take_or_wake(std::unique_lock<std::mutex>& lock) {
    if (!queue_.empty()) return take(lock);
    woken_ = false;
    return std::nullopt;
  }

  CaseOutcome take(std::unique_lock<std::mutex>&) {
    CaseOutcome outcome = std::move(queue_.front());
    queue_.pop_front();
    return outcome;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<CaseOutcome> queue_;
  bool woken_ = false;
};

}  // namespace runner
