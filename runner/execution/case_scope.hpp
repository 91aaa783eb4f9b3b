#pragma once

#include <cstdint>

namespace runner {

/// The case the calling thread works for: what it starts belongs to that case. 0 on a thread
/// that works for no case.
std::uint64_t current_case_scope() noexcept;

/// Makes the calling thread work for a case while the object lives, then for whatever it worked
/// for before.
class CaseScope {
 public:
  /// A scope of its own, told apart from every other scope of the process.
  CaseScope();
  /// Joins the existing scope `id`, as a thread that a case starts does.
  explicit CaseScope(std::uint64_t id) noexcept;
  ~CaseScope();
  CaseScope(const CaseScope&) = delete;
  CaseScope& operator=(const CaseScope&) = delete;

  /// The scope's identifier, never 0.
  std::uint64_t id() const noexcept { return id_; }

 private:
  std::uint64_t id_;
  std::uint64_t previous_;
};

}  // namespace runner
