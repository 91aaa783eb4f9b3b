#include "runner/containment/case_tag.hpp"

#include <atomic>

namespace runner {
namespace {

// A plain integer: no registration or exit-time work for each of the many case threads.
thread_local std::uint64_t current_scope = 0;
std::atomic<std::uint64_t> last_scope{0};

}  // namespace

std::uint64_t current_case_tag() noexcept { return current_scope; }

CaseTag::CaseTag() : CaseTag(last_scope.fetch_add(1, std::memory_order_relaxed) + 1) {}

CaseTag::CaseTag(std::uint64_t id) noexcept : id_(id), previous_(current_scope) {
  current_scope = id_;
}

CaseTag::~CaseTag() { current_scope = previous_; }

}  // namespace runner
