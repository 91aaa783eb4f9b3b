/*
 * Checks how threads borrow their stacks from a pool and what becomes of a stack afterwards.
 * start_named_thread returns a handle to a thread on a lent stack. Joining puts the stack back for
 * the next taker, while a detached thread keeps its own. take_thread_stack and give_thread_stack
 * use the pool directly, and ThreadStack::map goes around it. Stacks are recognised by mapping
 * address, so the checks rely on nothing else taking stacks in the meantime.
 */
#include "runner/execution/thread_stack.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "runner/execution/case_thread.hpp"

namespace runner {
namespace {

// 0 when the page at `address` is mapped, else what mincore says (ENOMEM: nothing mapped there);
// it asks without touching the page.
int mincore_answers(void* address) {
  // mincore fills one byte per page, and a length of 1 covers a single page. The address must be
  // page-aligned, as the start of a mapping is.
  unsigned char resident = 0;
  return ::mincore(address, 1, &resident) == 0 ? 0 : errno;
}

// The range is half-open. Integers are compared because the order of pointers into unrelated
// objects is not defined by the language.
bool lies_on(void* low_end, std::size_t size, std::uintptr_t address) {
  const auto low = reinterpret_cast<std::uintptr_t>(low_end);
  return address >= low && address < low + size;
}

TEST(ThreadStack, ACaseThreadRunsOnALentStackThatTheNextThreadGetsAfterTheJoin) {
  std::uintptr_t seen = 0;
  const auto body = [&seen] {
    int local = 0;
    seen = reinterpret_cast<std::uintptr_t>(&local);
  };
  std::optional<NamedThread> first = start_named_thread("first", body);
  ASSERT_TRUE(first && first->stack());
  // The addresses are copied before the join, since the handle has no stack to ask afterwards.
  void* const first_mapping = first->stack()->mapping();
  void* const first_stack = first->stack()->stack();
  const std::size_t first_size = first->stack()->stack_size();
  first->join();
  // The join also makes the thread's write to seen visible here.
  EXPECT_TRUE(lies_on(first_stack, first_size, seen));
  EXPECT_FALSE(first->joinable());
  EXPECT_EQ(first->stack(), nullptr) << "the joined handle still holds the stack it gave back";

  std::optional<NamedThread> second = start_named_thread("second", body);
  ASSERT_TRUE(second && second->stack());
  EXPECT_EQ(second->stack()->mapping(), first_mapping);
  void* const second_stack = second->stack()->stack();
  const std::size_t second_size = second->stack()->stack_size();
  second->join();
  EXPECT_TRUE(lies_on(second_stack, second_size, seen));
}

// Detached on purpose, or by the handle going away with its thread still running: either way
// the stack stays with the thread and the next thread gets another.
TEST(ThreadStack, ADetachedThreadKeepsItsStack) {
  for (const bool by_destructor : {false, true}) {
    SCOPED_TRACE(by_destructor ? "handle dropped" : "detach called");
    // Shared, because the detached thread may look at it after this test has returned.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    // wait(false) returns at once if the flag is already true, so it does not matter whether the
    // thread reaches it before or after the store below.
    std::optional<NamedThread> running =
        start_named_thread("detached", [release] { release->wait(false); });
    ASSERT_TRUE(running && running->stack());
    void* const running_mapping = running->stack()->mapping();
    if (by_destructor) {
      running.reset();
    } else {
      running->detach();
      EXPECT_FALSE(running->joinable());
    }

    // The detached thread is still blocked here, so its stack must not be in the pool. Releasing
    // it before the comparison would make the result depend on timing.
    std::optional<NamedThread> next = start_named_thread("next", [] {});
    ASSERT_TRUE(next && next->stack());
    EXPECT_NE(next->stack()->mapping(), running_mapping);
    next->join();
    release->store(true);
    release->notify_one();
  }
}

TEST(ThreadStack, MovingAHandleMovesTheThreadAndItsStack) {
  std::optional<NamedThread> started = start_named_thread("moved", [] {});
  ASSERT_TRUE(started && started->stack());
  void* const mapping = started->stack()->mapping();
  NamedThread moved = std::move(*started);
  EXPECT_FALSE(started->joinable());
  EXPECT_EQ(started->stack(), nullptr);
  ASSERT_TRUE(moved.joinable());
  ASSERT_NE(moved.stack(), nullptr);
  EXPECT_EQ(moved.stack()->mapping(), mapping);
  moved.join();
  // The emptied handle goes without detaching anything; the pool has the stack back.
  started.reset();
  // Getting the same mapping back shows that joining through the moved handle returned the stack.
  std::optional<ThreadStack> reused = take_thread_stack(kDefaultStackSize);
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->mapping(), mapping);
  give_thread_stack(std::move(*reused));
}

TEST(ThreadStack, PoolHandsOutOnlyStacksLargeEnough) {
  std::optional<ThreadStack> small = take_thread_stack(64 * 1024);
  ASSERT_TRUE(small);
  EXPECT_GE(small->stack_size(), 64U * 1024);
  void* const small_mapping = small->mapping();
  const std::size_t small_size = small->stack_size();
  give_thread_stack(std::move(*small));
  // One byte more than the small stack offers rules it out. Its real size is used because it may
  // exceed the 64 KiB requested.
  std::optional<ThreadStack> large = take_thread_stack(small_size + 1);
  ASSERT_TRUE(large);
  EXPECT_NE(large->mapping(), small_mapping);
  EXPECT_GT(large->stack_size(), small_size);
  give_thread_stack(std::move(*large));
}

// The stack comes straight from map and is not given to the pool, so the end of the scope must
// unmap it. Address and size are copied out first, and nothing may be mapped there before the last
// check.
TEST(ThreadStack, AStackNotGivenBackIsUnmappedWithItsObject) {
  void* mapping = nullptr;
  std::size_t size = 0;
  {
    const std::optional<ThreadStack> stack = ThreadStack::map(64 * 1024);
    ASSERT_TRUE(stack);
    mapping = stack->mapping();
    size = stack->stack_size();
    EXPECT_EQ(mincore_answers(mapping), 0);
  }
  EXPECT_EQ(mincore_answers(mapping), ENOMEM) << size;
}

}  // namespace
}  // namespace runner
