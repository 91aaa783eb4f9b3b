#include "runner/execution/run_registry.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "runner/execution/case_scope.hpp"
#include "runner/execution/process_groups.hpp"
#include "testing/group_child.hpp"

namespace runner {
namespace {

using std::chrono::milliseconds;
using test_support::GroupChild;

bool readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, 0) == 1;
}

/// A group registered in `registry` under a case scope of its own; returns the scope.
std::uint64_t register_in_a_scope(RunRegistry& registry, pid_t group) {
  const CaseScope scope;
  registry.admit_group()->add_group(group);
  return scope.id();
}

TEST(RunRegistry, InterruptRefusesNewGroupsAndClosingRefusesEverything) {
  RunRegistry registry;
  EXPECT_TRUE(registry.admit_group().has_value());
  EXPECT_TRUE(registry.admit_cleanup().has_value());
  registry.interrupt(SIGINT);
  EXPECT_FALSE(registry.admit_group().has_value());
  EXPECT_TRUE(registry.admit_cleanup().has_value());
  registry.close();
  EXPECT_FALSE(registry.admit_group().has_value());
  EXPECT_FALSE(registry.admit_cleanup().has_value());
  registry.reopen();
  EXPECT_TRUE(registry.admit_group().has_value());
  EXPECT_TRUE(registry.admit_cleanup().has_value());
}

TEST(RunRegistry, InterruptPassesItsSignalToEveryGroup) {
  RunRegistry registry;
  // Each shell answers SIGINT with a line and ends; it would ignore SIGTERM.
  std::vector<GroupChild> children;
  for (int i = 0; i < 2; ++i) {
    children.emplace_back(
        "trap 'echo got-int; exit 0' INT; trap '' TERM; echo ready; while :; do sleep 0.01; done");
    register_in_a_scope(registry, children.back().group());
  }
  registry.interrupt(SIGINT);
  for (const GroupChild& child : children) EXPECT_EQ(child.rest_of_output(), "got-int\n");
  registry.end_everything();
}

// A tool admitted just before an interrupt registers its group just after it: the signal the
// others got must still reach it, and so must SIGKILL once the groups are killed.
TEST(RunRegistry, GroupRegisteredAfterTheInterruptGetsItsSignalAllTheSame) {
  RunRegistry registry;
  std::optional<RunRegistry::Admission> late = registry.admit_group();
  registry.interrupt(SIGINT);
  const GroupChild child(
      "trap 'echo got-int; exit 0' INT; trap '' TERM; echo ready; while :; do sleep 0.01; done");
  late->add_group(child.group());
  EXPECT_EQ(child.rest_of_output(), "got-int\n");

  std::optional<RunRegistry::Admission> later = registry.admit_cleanup();
  registry.kill_groups();
  const GroupChild stubborn("trap '' INT TERM; echo ready; exec sleep 1000");
  // Groups are refused once interrupted; an admission for a cleanup still comes, and serves.
  later->add_group(stubborn.group());
  // Its output ends only once SIGKILL has ended it: it ignores every other signal.
  EXPECT_EQ(stubborn.rest_of_output(), "");
  registry.end_everything();
}

TEST(RunRegistry, CaseEndEndsThatCasesGroupsOnly) {
  RunRegistry registry;
  const GroupChild mine("sleep 100 & echo ready; wait");
  const GroupChild other("sleep 100 & echo ready; wait");
  const std::uint64_t my_scope = register_in_a_scope(registry, mine.group());
  register_in_a_scope(registry, other.group());
  registry.end_case_groups(my_scope);
  EXPECT_TRUE(group_gone(mine.group()));
  EXPECT_FALSE(group_gone(other.group()));
  registry.end_everything();
  EXPECT_TRUE(group_gone(other.group()));
}

TEST(RunRegistry, GroupStillAliveIsNotForgotten) {
  RunRegistry registry;
  const GroupChild child("sleep 100 & echo ready; wait");
  const std::uint64_t scope = register_in_a_scope(registry, child.group());
  registry.forget_group_if_gone(child.group());
  registry.end_case_groups(scope);
  EXPECT_TRUE(group_gone(child.group()));
}

TEST(RunRegistry, CloseWaitsForAnAdmissionInFlight) {
  RunRegistry registry;
  std::optional<RunRegistry::Admission> admission = registry.admit_cleanup();
  ASSERT_TRUE(admission.has_value());
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    registry.close();
    closed = true;
  });
  // The closer is waiting by now or soon will be; either way it must not get through.
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_FALSE(closed.load());
  bool ran = false;
  admission->add_cleanup([&ran] { ran = true; });
  admission.reset();
  closer.join();
  EXPECT_TRUE(closed.load());
  registry.end_everything();
  EXPECT_TRUE(ran) << "what was made under the admission is cleaned up at the end";
}

TEST(RunRegistry, EndRunsTheCleanupsNotDroppedOnceEach) {
  RunRegistry registry;
  std::vector<std::string> ran;
  const auto id = registry.admit_cleanup()->add_cleanup([&ran] { ran.push_back("dropped"); });
  registry.admit_cleanup()->add_cleanup([&ran] { ran.push_back("kept"); });
  registry.admit_cleanup()->add_cleanup([] { throw std::runtime_error("failing cleanup"); });
  registry.admit_cleanup()->add_cleanup([&ran] { ran.push_back("after a failure"); });
  registry.drop_cleanup(id);
  registry.end_everything();
  registry.end_everything();
  EXPECT_EQ(ran, (std::vector<std::string>{"kept", "after a failure"}));
}

TEST(RunRegistry, KillingTheGroupsTellsRunsToStopWaiting) {
  RunRegistry registry;
  ASSERT_GE(registry.stop_waiting_fd(), 0);
  const GroupChild child("trap '' TERM INT; sleep 100 & echo ready; wait");
  register_in_a_scope(registry, child.group());
  EXPECT_FALSE(readable(registry.stop_waiting_fd()));
  registry.kill_groups();
  EXPECT_TRUE(readable(registry.stop_waiting_fd()));
  registry.set_grace(milliseconds(0));
  const pid_t groups[] = {child.group()};
  EXPECT_TRUE(end_groups(groups, SIGKILL, std::chrono::seconds(10)));
  registry.reopen();
  EXPECT_FALSE(readable(registry.stop_waiting_fd()));
}

}  // namespace
}  // namespace runner
