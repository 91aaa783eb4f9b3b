#pragma once

#include <cstdint>

namespace runner {

/// The case the calling thread works for: what it starts belongs to that case. 0 on a thread
/// that works for no case.
std::uint64_t current_case_tag() noexcept;

/// Makes the calling thread work for a case while the object lives, then for whatever it worked
/// for before.
class CaseTag {
 public:
  /// A scope of its own, told apart from every other scope of the process.
  CaseTag();
  /// Joins the existing scope `id`, as a thread that a case starts does.
  explicit CaseTag(std::uint64_t id) noexcept;
  ~CaseTag();
  CaseTag(const CaseTag&) = delete;
  CaseTag& operator=(const CaseTag&) = delete;

  /// The scope's identifier, never 0.
  std::uint64_t id() const noexcept { return id_; }

 private:
  std::uint64_t id_;
  std::uint64_t previous_;
};

}  // namespace runner
