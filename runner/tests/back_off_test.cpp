#include "runner/containment/back_off.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;

TEST(BackOff, AsksUntilTheConditionHolds) {
  int asked = 0;
  EXPECT_TRUE(
      wait_with_back_off([&] { return ++asked == 4; }, Clock::now() + std::chrono::hours(1)));
  EXPECT_EQ(asked, 4);
}

TEST(BackOff, GivesUpAtTheDeadlineHavingAskedOnceAtLeast) {
  int asked = 0;
  EXPECT_FALSE(wait_with_back_off([&] { return ++asked < 0; }, Clock::now()));
  EXPECT_EQ(asked, 1);
  // Pauses of 1, 2, 4, 8 ms, then 20 ms: 50 ms leave room for a handful of questions, not more.
  asked = 0;
  EXPECT_FALSE(wait_with_back_off([&] { return ++asked < 0; },
                                  Clock::now() + std::chrono::milliseconds(50)));
  EXPECT_GE(asked, 2);
  EXPECT_LE(asked, 9);
}

}  // namespace
}  // namespace runner
