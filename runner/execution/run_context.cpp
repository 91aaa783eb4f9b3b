#include "runner/execution/run_context.hpp"

#include <utility>

namespace runner {
namespace {

// The innermost scope's context. A plain pointer: a thread-local with a destructor would cost
// every case thread a registration at its first use and a call at its exit.
thread_local const std::shared_ptr<const void>* this_threads_context = nullptr;

}  // namespace

const void* run_context_of_this_thread() noexcept {
  return this_threads_context != nullptr ? this_threads_context->get() : nullptr;
}

std::shared_ptr<const void> shared_run_context() noexcept {
  return this_threads_context != nullptr ? *this_threads_context : nullptr;
}

RunContextScope::RunContextScope(std::shared_ptr<const void> context) noexcept
    : context_(std::move(context)), previous_(this_threads_context) {
  if (context_) this_threads_context = &context_;
}

RunContextScope::~RunContextScope() {
  if (context_) this_threads_context = previous_;
}

}  // namespace runner
