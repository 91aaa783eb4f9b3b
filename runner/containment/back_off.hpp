#pragma once

#include <chrono>
#include <functional>

namespace runner {

/// Asks `done` until it holds or `deadline` has passed, pausing between the questions for 1 ms
/// at first and twice as long each time after, up to 20 ms: what usually ends at once is seen at
/// once, and what takes its time costs little to wait for. Returns whether `done` held; it is
/// asked once at least, even when the deadline has passed already.
bool wait_with_back_off(const std::function<bool()>& done,
                        std::chrono::steady_clock::time_point deadline);

}  // namespace runner
