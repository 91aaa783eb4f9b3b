/*
 * Checks that a CaseScope gives its thread a nonzero id while it lives, that ending a nested scope
 * brings the outer id back, and that a thread begun with spawn sees the id of its starter.
 */
#include "runner/execution/case_scope.hpp"

#include <gtest/gtest.h>

#include <set>

#include "runner/execution/spawn.hpp"

namespace runner {
namespace {

TEST(CaseScope, EachScopeHasItsOwnIdAndTheOldOneComesBack) {
  EXPECT_EQ(current_case_scope(), 0U);
  std::set<std::uint64_t> seen;
  {
    const CaseScope outer;
    EXPECT_NE(outer.id(), 0U);
    EXPECT_EQ(current_case_scope(), outer.id());
    seen.insert(outer.id());
    for (int i = 0; i < 3; ++i) {
      const CaseScope inner;
      EXPECT_EQ(current_case_scope(), inner.id());
      seen.insert(inner.id());
    }
    EXPECT_EQ(current_case_scope(), outer.id());
  }
  EXPECT_EQ(current_case_scope(), 0U);
  // One outer and three inner scopes make four ids; reusing the id of an ended scope would shrink
  // the set.
  EXPECT_EQ(seen.size(), 4U);
}

TEST(CaseScope, ThreadACaseStartsWorksForThatCase) {
  const CaseScope scope;
  std::uint64_t seen_by_helper = 0;
  SpawnedThread helper = spawn([&seen_by_helper] { seen_by_helper = current_case_scope(); });
  EXPECT_TRUE(helper.join());
  EXPECT_EQ(seen_by_helper, scope.id());
}

}  // namespace
}  // namespace runner
