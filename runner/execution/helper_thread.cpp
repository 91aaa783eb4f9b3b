/*
 * Runs a function on a thread that shares its starter's capture buffer, run context and case tag.
 * A stop caught there sets a flag the handle reads after joining.
 */
#include "runner/execution/helper_thread.hpp"

#include <utility>

#include "runner/containment/case_tag.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/run_context.hpp"
#include "runner/execution/stack_overflow.hpp"
#include "runner/execution/stop_payload.hpp"

namespace runner {

HelperThread::HelperThread(std::thread thread, std::shared_ptr<bool> stopped)
    : thread_(std::move(thread)), stopped_(std::move(stopped)) {}

HelperThread& HelperThread::operator=(HelperThread&& other) noexcept {
  // Assigning over a joinable std::thread would terminate the process.
  if (thread_.joinable()) thread_.join();
  thread_ = std::move(other.thread_);
  stopped_ = std::move(other.stopped_);
  return *this;
}

HelperThread::~HelperThread() {
  if (thread_.joinable()) thread_.join();
}

bool HelperThread::join() {
  if (thread_.joinable()) thread_.join();
  // The join makes the thread's plain bool write visible here.
  return !*stopped_;
}

HelperThread start_helper_thread(std::function<void()> body, SourceLocation where) {
  auto stopped = std::make_shared<bool>(false);
  // These captures are evaluated on the starting thread; inside the body they would describe the
  // new one.
  std::thread thread([buffer = thread_capture(), scope = current_case_tag(),
                      context = shared_run_context(), body = std::move(body), stopped, where] {
    const CaptureScope capture(buffer);
    const RunContextScope run_context(context);
    const CaseTag case_scope(scope);
    const AltSignalStack alt_stack;
    *stopped = catch_stop(body, where).has_value();
  });
  return HelperThread(std::move(thread), std::move(stopped));
}

}  // namespace runner
