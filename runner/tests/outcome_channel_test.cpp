#include "runner/execution/outcome_channel.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace runner {
namespace {

// The engine waits for outcomes on the channel: a wake ends one wait without an outcome, then
// waits go on as before, and an outcome queued meanwhile is never lost.
TEST(OutcomeChannelWake, WakeEndsOneWaitWithoutLosingOutcomes) {
  OutcomeChannel channel;
  channel.wake();
  EXPECT_FALSE(channel.receive_unless_woken().has_value());
  EXPECT_FALSE(channel.receive_until(OutcomeChannel::Clock::now()).has_value());
  channel.wake();
  channel.send(CaseOutcome{7, {}, result::Ok{}, std::nullopt, ""});
  const std::optional<CaseOutcome> outcome = channel.receive_unless_woken();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->id, 7U);
  // Woken before the outcome came: the wait after it still ends at once.
  const OutcomeChannel::Clock::time_point start = OutcomeChannel::Clock::now();
  EXPECT_FALSE(channel.receive_until(start + std::chrono::seconds(10)).has_value());
  EXPECT_LT(OutcomeChannel::Clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace runner
