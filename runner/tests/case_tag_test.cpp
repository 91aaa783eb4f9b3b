/*
 * Checks that a CaseTag marks its thread with a nonzero id until it is destroyed, that nested tags
 * restore the one before, and that a thread from start_helper_thread takes on the tag of its
 * starter.
 */
#include "runner/containment/case_tag.hpp"

#include <gtest/gtest.h>

#include <set>

#include "runner/execution/helper_thread.hpp"

namespace runner {
namespace {

TEST(CaseTag, EachScopeHasItsOwnIdAndTheOldOneComesBack) {
  EXPECT_EQ(current_case_tag(), 0U);
  std::set<std::uint64_t> seen;
  {
    const CaseTag outer;
    EXPECT_NE(outer.id(), 0U);
    EXPECT_EQ(current_case_tag(), outer.id());
    seen.insert(outer.id());
    for (int i = 0; i < 3; ++i) {
      const CaseTag inner;
      EXPECT_EQ(current_case_tag(), inner.id());
      seen.insert(inner.id());
    }
    EXPECT_EQ(current_case_tag(), outer.id());
  }
  EXPECT_EQ(current_case_tag(), 0U);
  EXPECT_EQ(seen.size(), 4U);
}

TEST(CaseTag, ThreadACaseStartsWorksForThatCase) {
  const CaseTag scope;
  std::uint64_t seen_by_helper = 0;
  HelperThread helper =
      start_helper_thread([&seen_by_helper] { seen_by_helper = current_case_tag(); });
  // The join must come before the comparison, because the helper writes the local variable being
  // read.
  EXPECT_TRUE(helper.join());
  EXPECT_EQ(seen_by_helper, scope.id());
}

}  // namespace
}  // namespace runner
