/*
 * Runs a body on a new thread under the spawning thread's capture buffer and case scope, and
 * reports through a flag shared with the handle whether it was stopped.
 */
#include "runner/execution/spawn.hpp"

#include <utility>

#include "runner/execution/capture.hpp"
#include "runner/execution/case_scope.hpp"
#include "runner/execution/stack_overflow.hpp"
#include "runner/execution/stop_payload.hpp"

namespace runner {

SpawnedThread::SpawnedThread(std::thread thread, std::shared_ptr<bool> stopped)
    : thread_(std::move(thread)), stopped_(std::move(stopped)) {}

SpawnedThread& SpawnedThread::operator=(SpawnedThread&& other) noexcept {
  if (thread_.joinable()) thread_.join();
  thread_ = std::move(other.thread_);
  stopped_ = std::move(other.stopped_);
  return *this;
}

SpawnedThread::~SpawnedThread() {
  if (thread_.joinable()) thread_.join();
}

bool SpawnedThread::join() {
  if (thread_.joinable()) thread_.join();
  // Joining first orders the thread's write before this read, so a plain bool suffices; later
  // calls give the same answer.
  return !*stopped_;
}

SpawnedThread spawn(std::function<void()> body, SourceLocation where) {
  auto stopped = std::make_shared<bool>(false);
  // These captures are evaluated on the spawning thread; inside the body they would read the new
  // thread's own state.
  std::thread thread([buffer = thread_capture(), scope = current_case_scope(),
                      body = std::move(body), stopped, where] {
    const CaptureScope capture(buffer);
    const CaseScope case_scope(scope);
    const AltSignalStack alt_stack;
    *stopped = catch_stop(body, where).has_value();
  });
  return SpawnedThread(std::move(thread), std::move(stopped));
}

}  // namespace runner
