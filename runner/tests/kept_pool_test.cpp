/*
 * Checks that a pool takes move-only items over from the caller and gives back, newest first,
 * those that a predicate accepts.
 */
#include "runner/execution/kept_pool.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace runner {
namespace {

TEST(KeptPool, HandsOutTheLatestKeptItemThatFitsAndEachOnlyOnce) {
  KeptPool<std::unique_ptr<int>> pool;
  const auto at_least = [](int size) {
    return [size](const std::unique_ptr<int>& item) { return *item >= size; };
  };
  EXPECT_FALSE(pool.take(at_least(0))) << "an empty pool gave something";
  // Kept in this order, a request for at least 5 passes over the newest, 4, and gets 16, then 8,
  // then nothing.
  for (const int size : {8, 2, 16, 4}) {
    auto item = std::make_unique<int>(size);
    EXPECT_TRUE(pool.keep(item));
    EXPECT_EQ(item, nullptr) << "kept, yet still with the caller";
  }
  std::optional<std::unique_ptr<int>> taken = pool.take(at_least(5));
  ASSERT_TRUE(taken);
  EXPECT_EQ(**taken, 16);
  EXPECT_FALSE(pool.take(at_least(17)));
  taken = pool.take(at_least(5));
  ASSERT_TRUE(taken);
  EXPECT_EQ(**taken, 8);
  EXPECT_FALSE(pool.take(at_least(5))) << "an item was handed out twice";
  // The items 2 and 4 never fitted and must still be there.
  int left = 0;
  while (pool.take(at_least(0))) ++left;
  EXPECT_EQ(left, 2);
}

}  // namespace
}  // namespace runner
