#include "runner/containment/containment_ledger.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "runner/containment/case_tag.hpp"
#include "runner/containment/process_groups.hpp"
#include "testing/group_child.hpp"

namespace runner {
namespace {

using std::chrono::milliseconds;
using test_support::GroupChild;

bool readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, 0) == 1;
}

/// A group registered in `ledger` under a case tag of its own; returns the scope.
std::uint64_t register_in_a_scope(ContainmentLedger& ledger, pid_t group) {
  const CaseTag scope;
  ledger.admit_group()->add_group(group);
  return scope.id();
}

TEST(ContainmentLedger, InterruptRefusesNewGroupsAndClosingRefusesEverything) {
  ContainmentLedger ledger;
  EXPECT_TRUE(ledger.admit_group().has_value());
  EXPECT_TRUE(ledger.admit_cleanup().has_value());
  ledger.interrupt(SIGINT);
  EXPECT_FALSE(ledger.admit_group().has_value());
  EXPECT_TRUE(ledger.admit_cleanup().has_value());
  ledger.close(milliseconds(0));
  EXPECT_FALSE(ledger.admit_group().has_value());
  EXPECT_FALSE(ledger.admit_cleanup().has_value());
  ledger.reopen();
  EXPECT_TRUE(ledger.admit_group().has_value());
  EXPECT_TRUE(ledger.admit_cleanup().has_value());
}

TEST(ContainmentLedger, InterruptPassesItsSignalToEveryGroup) {
  ContainmentLedger ledger;
  // Each shell answers SIGINT with a line and ends; it would ignore SIGTERM.
  std::vector<GroupChild> children;
  for (int i = 0; i < 2; ++i) {
    children.emplace_back(
        "trap 'echo got-int; exit 0' INT; trap '' TERM; echo ready; while :; do sleep 0.01; done");
    register_in_a_scope(ledger, children.back().group());
  }
  ledger.interrupt(SIGINT);
  for (const GroupChild& child : children) EXPECT_EQ(child.rest_of_output(), "got-int\n");
  ledger.end_everything();
}

// A tool admitted just before an interrupt registers its group just after it: the signal the
// others got must still reach it, and so must SIGKILL once the groups are killed.
TEST(ContainmentLedger, GroupRegisteredAfterTheInterruptGetsItsSignalAllTheSame) {
  ContainmentLedger ledger;
  std::optional<ContainmentLedger::Lease> late = ledger.admit_group();
  ledger.interrupt(SIGINT);
  const GroupChild child(
      "trap 'echo got-int; exit 0' INT; trap '' TERM; echo ready; while :; do sleep 0.01; done");
  late->add_group(child.group());
  EXPECT_EQ(child.rest_of_output(), "got-int\n");

  std::optional<ContainmentLedger::Lease> later = ledger.admit_cleanup();
  ledger.kill_groups();
  const GroupChild stubborn("trap '' INT TERM; echo ready; exec sleep 1000");
  // Groups are refused once interrupted; an lease for a cleanup still comes, and serves.
  later->add_group(stubborn.group());
  // Its output ends only once SIGKILL has ended it: it ignores every other signal.
  EXPECT_EQ(stubborn.rest_of_output(), "");
  ledger.end_everything();
}

TEST(ContainmentLedger, CaseEndEndsThatCasesGroupsOnly) {
  ContainmentLedger ledger;
  const GroupChild mine("sleep 100 & echo ready; wait");
  const GroupChild other("sleep 100 & echo ready; wait");
  const std::uint64_t my_scope = register_in_a_scope(ledger, mine.group());
  register_in_a_scope(ledger, other.group());
  ledger.end_case_groups(my_scope);
  EXPECT_TRUE(group_gone(mine.group()));
  EXPECT_FALSE(group_gone(other.group()));
  ledger.end_everything();
  EXPECT_TRUE(group_gone(other.group()));
}

TEST(ContainmentLedger, GroupStillAliveIsNotForgotten) {
  ContainmentLedger ledger;
  const GroupChild child("sleep 100 & echo ready; wait");
  const std::uint64_t scope = register_in_a_scope(ledger, child.group());
  ledger.forget_group_if_gone(child.group());
  ledger.end_case_groups(scope);
  EXPECT_TRUE(group_gone(child.group()));
}

TEST(ContainmentLedger, CloseWaitsForAnAdmissionInFlight) {
  ContainmentLedger ledger;
  std::optional<ContainmentLedger::Lease> lease = ledger.admit_cleanup();
  ASSERT_TRUE(lease.has_value());
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    ledger.close(std::chrono::seconds(10));
    closed = true;
  });
  // The closer is waiting by now or soon will be; either way it must not get through.
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_FALSE(closed.load());
  bool ran = false;
  lease->add_cleanup([&ran] { ran = true; });
  lease.reset();
  closer.join();
  EXPECT_TRUE(closed.load());
  ledger.end_everything();
  EXPECT_TRUE(ran) << "what was made under the lease is cleaned up at the end";
}

// A case stuck between its leave and its registration must not keep the run from ending: the
// close gives up after its patience, and says that a lease is still held.
TEST(ContainmentLedger, CloseGivesUpAfterItsPatienceWhileALeaseIsHeld) {
  ContainmentLedger ledger;
  std::optional<ContainmentLedger::Lease> held = ledger.admit_cleanup();
  std::promise<bool> settled;
  std::thread closer([&] { settled.set_value(ledger.close(milliseconds(20))); });
  std::future<bool> closed = settled.get_future();
  const bool in_time = closed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Let go in any case, so that a close that waits for ever still comes back to be joined.
  held.reset();
  closer.join();
  EXPECT_TRUE(in_time) << "the close waited on past its patience";
  EXPECT_FALSE(closed.get());
}

TEST(ContainmentLedger, EndRunsTheCleanupsNotDroppedOnceEach) {
  ContainmentLedger ledger;
  std::vector<std::string> ran;
  const auto id = ledger.admit_cleanup()->add_cleanup([&ran] { ran.push_back("dropped"); });
  ledger.admit_cleanup()->add_cleanup([&ran] { ran.push_back("kept"); });
  ledger.admit_cleanup()->add_cleanup([] { throw std::runtime_error("failing cleanup"); });
  ledger.admit_cleanup()->add_cleanup([&ran] { ran.push_back("after a failure"); });
  ledger.drop_cleanup(id);
  ledger.end_everything();
  ledger.end_everything();
  EXPECT_EQ(ran, (std::vector<std::string>{"kept", "after a failure"}));
}

// The case's own end and the run's end reach for one cleanup at the same moment: it runs once,
// whichever wins.
TEST(ContainmentLedger, ACleanupIsTakenByExactlyOneOfTheCaseAndTheRunsEnd) {
  for (int round = 0; round < 500; ++round) {
    ContainmentLedger ledger;
    std::atomic<int> removals{0};
    const ContainmentLedger::CleanupId id =
        ledger.admit_cleanup()->add_cleanup([&removals] { ++removals; });
    std::latch start(2);
    std::thread case_end([&] {
      start.arrive_and_wait();
      if (std::function<void()> taken = ledger.take_cleanup(id)) taken();
    });
    std::thread run_end([&] {
      start.arrive_and_wait();
      ledger.end_everything();
    });
    case_end.join();
    run_end.join();
    ASSERT_EQ(removals.load(), 1) << "round " << round;
  }
}

// Whoever runs a cleanup (the run's end on the main thread, or a thread that took it), it works
// for the case that registered it, so that what it ends is that case's.
TEST(ContainmentLedger, ACleanupRunsForTheCaseThatRegisteredIt) {
  ContainmentLedger ledger;
  std::uint64_t registering_case = 0;
  std::uint64_t seen_at_the_end = 0;
  std::uint64_t seen_by_the_taker = 0;
  ContainmentLedger::CleanupId taken_id = 0;
  {
    const CaseTag scope;
    registering_case = scope.id();
    ledger.admit_cleanup()->add_cleanup([&] { seen_at_the_end = current_case_tag(); });
    taken_id = ledger.admit_cleanup()->add_cleanup([&] { seen_by_the_taker = current_case_tag(); });
  }
  std::thread([&] { ledger.take_cleanup(taken_id)(); }).join();
  ledger.end_everything();
  EXPECT_EQ(seen_at_the_end, registering_case);
  EXPECT_EQ(seen_by_the_taker, registering_case);
  EXPECT_EQ(current_case_tag(), 0U) << "the tag is the registering case's only while it runs";
}

TEST(ContainmentLedger, KillingTheGroupsTellsRunsToStopWaiting) {
  ContainmentLedger ledger;
  ASSERT_GE(ledger.stop_waiting_fd(), 0);
  const GroupChild child("trap '' TERM INT; sleep 100 & echo ready; wait");
  register_in_a_scope(ledger, child.group());
  EXPECT_FALSE(readable(ledger.stop_waiting_fd()));
  ledger.kill_groups();
  EXPECT_TRUE(readable(ledger.stop_waiting_fd()));
  ledger.set_grace(milliseconds(0));
  const pid_t groups[] = {child.group()};
  EXPECT_TRUE(end_groups(groups, SIGKILL, std::chrono::seconds(10)));
  ledger.reopen();
  EXPECT_FALSE(readable(ledger.stop_waiting_fd()));
}

}  // namespace
}  // namespace runner
