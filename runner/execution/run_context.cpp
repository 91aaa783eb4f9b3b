#include "runner/execution/run_context.hpp"

#include <utility>

namespace runner {
namespace {

thread_local std::shared_ptr<const void> this_threads_context;

}  // namespace

const void* run_context_of_this_thread() noexcept { return this_threads_context.get(); }

std::shared_ptr<const void> shared_run_context() noexcept { return this_threads_context; }

RunContextScope::RunContextScope(std::shared_ptr<const void> context) noexcept {
  if (!context) return;
  previous_ = std::exchange(this_threads_context, std::move(context));
  replaced_ = true;
}

RunContextScope::~RunContextScope() {
  if (replaced_) this_threads_context = std::move(previous_);
}

}  // namespace runner
