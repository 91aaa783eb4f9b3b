/*
 * Polls a condition on the calling thread, sleeping between checks, until it holds or time runs
 * out.
 */
#include "runner/containment/back_off.hpp"

#include <algorithm>
#include <thread>

namespace runner {

bool wait_with_back_off(const std::function<bool()>& done,
                        std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  constexpr Clock::duration kLongestPause = std::chrono::milliseconds(20);
  Clock::duration pause = std::chrono::milliseconds(1);
  while (!done()) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    // Cutting the sleep to the time left gives `done` one last check around the deadline.
    std::this_thread::sleep_for(std::min(pause, deadline - now));
    pause = std::min(pause * 2, kLongestPause);
  }
  return true;
}

}  // namespace runner
