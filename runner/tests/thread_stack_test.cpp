#include "runner/execution/thread_stack.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "runner/execution/case_thread.hpp"

namespace runner {
namespace {

bool lies_on(const ThreadStack& stack, std::uintptr_t address) {
  const auto low = reinterpret_cast<std::uintptr_t>(stack.stack);
  return address >= low && address < low + stack.stack_size;
}

TEST(ThreadStack, ACaseThreadRunsOnALentStackThatTheNextThreadGetsAfterTheJoin) {
  std::uintptr_t seen = 0;
  const auto body = [&seen] {
    int local = 0;
    seen = reinterpret_cast<std::uintptr_t>(&local);
  };
  const std::optional<NamedThread> first = start_named_thread("first", body);
  ASSERT_TRUE(first && first->stack);
  join_named_thread(*first);
  EXPECT_TRUE(lies_on(*first->stack, seen));

  const std::optional<NamedThread> second = start_named_thread("second", body);
  ASSERT_TRUE(second && second->stack);
  EXPECT_EQ(second->stack->mapping, first->stack->mapping);
  join_named_thread(*second);
  EXPECT_TRUE(lies_on(*second->stack, seen));
}

TEST(ThreadStack, ADetachedThreadKeepsItsStack) {
  // Shared, because the detached thread may look at it after this test has returned.
  const auto release = std::make_shared<std::atomic<bool>>(false);
  const std::optional<NamedThread> running =
      start_named_thread("detached", [release] { release->wait(false); });
  ASSERT_TRUE(running && running->stack);
  detach_named_thread(*running);

  const std::optional<NamedThread> next = start_named_thread("next", [] {});
  ASSERT_TRUE(next && next->stack);
  EXPECT_NE(next->stack->mapping, running->stack->mapping);
  join_named_thread(*next);
  release->store(true);
  release->notify_one();
}

TEST(ThreadStack, PoolHandsOutOnlyStacksLargeEnough) {
  const std::optional<ThreadStack> small = take_thread_stack(64 * 1024);
  ASSERT_TRUE(small);
  EXPECT_GE(small->stack_size, 64U * 1024);
  give_thread_stack(*small);
  const std::optional<ThreadStack> large = take_thread_stack(small->stack_size + 1);
  ASSERT_TRUE(large);
  EXPECT_NE(large->mapping, small->mapping);
  EXPECT_GT(large->stack_size, small->stack_size);
  give_thread_stack(*large);
}

}  // namespace
}  // namespace runner
