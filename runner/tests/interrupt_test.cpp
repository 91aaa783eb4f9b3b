/*
 * Checks that an interrupt takes effect once: the first request fixes signal and deadline, and
 * later ones change nothing and wake nobody.
 */
#include "runner/containment/interrupt.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

namespace runner {
namespace {

using std::chrono::milliseconds;

TEST(Interrupt, OnlyTheFirstRequestCountsAndItsDeadlineIsThePatienceAway) {
  Interrupt interrupt(milliseconds(300));
  EXPECT_FALSE(interrupt.requested());
  EXPECT_EQ(interrupt.signal(), 0);
  const Interrupt::Clock::time_point before = Interrupt::Clock::now();
  EXPECT_TRUE(interrupt.request(SIGTERM));
  const Interrupt::Clock::time_point after = Interrupt::Clock::now();
  EXPECT_FALSE(interrupt.request(SIGINT));
  EXPECT_TRUE(interrupt.requested());
  EXPECT_EQ(interrupt.signal(), SIGTERM);
  // The clock is read inside request(), somewhere between `before` and `after`, so the deadline
  // can only be checked as a range.
  EXPECT_GE(interrupt.deadline(), before + milliseconds(300));
  EXPECT_LE(interrupt.deadline(), after + milliseconds(300));
}

TEST(Interrupt, WakerIsCalledAtTheRequestOrAtOnceWhenItWasMadeBefore) {
  int woken = 0;
  Interrupt interrupt(milliseconds(0));
  interrupt.set_waker([&woken] { ++woken; });
  EXPECT_EQ(woken, 0);
  interrupt.request(SIGINT);
  EXPECT_EQ(woken, 1);
  interrupt.request(SIGINT);
  EXPECT_EQ(woken, 1);
  // The request was already made, so set_waker itself calls the new function: 1 + 10 = 11.
  interrupt.set_waker([&woken] { woken += 10; });
  EXPECT_EQ(woken, 11);
  interrupt.set_waker({});
}

}  // namespace
}  // namespace runner
