#pragma once

#include <memory>

namespace runner {

/// The context of the run this thread works for; null when it works for none.
const void* run_context_of_this_thread() noexcept;

/// The context of the run this thread works for, as a new thread of the same work takes it over
/// (`current_run_context` reads it in place). Held, not borrowed: a case thread the run gave up
/// keeps what it reads alive.
std::shared_ptr<const void> shared_run_context() noexcept;

/// Makes `context` this thread's run context for the scope's lifetime, then puts back the one
/// before. A null context leaves the one before in place, so that a run given no context of its
/// own works under the context of the thread that started it. Scopes on one thread nest: each
/// ends before the one made before it.
class RunContextScope {
 public:
  explicit RunContextScope(std::shared_ptr<const void> context) noexcept;
  ~RunContextScope();
  RunContextScope(const RunContextScope&) = delete;
  RunContextScope& operator=(const RunContextScope&) = delete;

 private:
  std::shared_ptr<const void> context_;
  const std::shared_ptr<const void>* previous_;
};

}  // namespace runner
