#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "runner/core/source_location.hpp"

namespace runner {

/// A thread started by a case through `start_helper_thread`. Going out of scope waits for it, so a
/// case never leaves its helpers running by accident.
class HelperThread {
 public:
  HelperThread(std::thread thread, std::shared_ptr<bool> stopped);
  HelperThread(HelperThread&&) noexcept = default;
  HelperThread& operator=(HelperThread&& other) noexcept;
  ~HelperThread();

  /// Waits for the thread; answers whether it ended normally (false: it stopped with a failure).
  bool join();

 private:
  std::thread thread_;
  std::shared_ptr<bool> stopped_;
};

/// Starts a thread that writes into the caller's capture buffer and works for the caller's
/// case. A failure stop inside it is reported (into that buffer) and ends only that thread;
/// `join` tells about it.
HelperThread start_helper_thread(std::function<void()> body,
                                 SourceLocation where = SourceLocation::current());

}  // namespace runner
