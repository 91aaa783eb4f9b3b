#pragma once

// Runs a piece of a case's body as the runner runs a case: on a thread of its own that bears
// the case's name, under the caller's run context, with everything it prints captured, and a
// failure stop caught.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "runner/core/thread_name.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/failure.hpp"
#include "runner/execution/run_context.hpp"

namespace runner::test_support {

/// What the piece printed (its failure report included) and the message it stopped with.
struct AsCaseEnd {
  std::string printed;
  std::optional<std::string> stop;
};

/// Runs `body` on a thread named `case_name` (a literal: the name must outlive the thread), under
/// the caller's run context, whose output goes to a capture buffer, as the runner does for a
/// case.
inline AsCaseEnd run_as_case(const char* case_name, const std::function<void()>& body) {
  install_capture_routing();
  const auto buffer = std::make_shared<CaptureBuffer>();
  AsCaseEnd end;
  std::thread thread([&, context = shared_run_context()] {
    set_thread_name(case_name);
    const RunContextScope run_context(context);
    const CaptureScope capture(buffer);
    try {
      body();
    } catch (const FailureStop& stop) {
      end.stop = stop.message();
    }
  });
  thread.join();
  end.printed = buffer->contents();
  return end;
}

}  // namespace runner::test_support
