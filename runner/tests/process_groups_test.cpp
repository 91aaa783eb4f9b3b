#include "runner/containment/process_groups.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "testing/group_child.hpp"

namespace runner {
namespace {

using test_support::GroupChild;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Ending {
  const char* what;
  const char* script;
  Duration grace;
  bool waits_out_the_grace;
};

// Each group holds a shell and a sleeping child of its own. The time taken tells whether the
// first signal ended it or SIGKILL had to, after the grace.
TEST(ProcessGroups, GroupEndsOnTheFirstSignalOrOnSigkillAfterTheGrace) {
  const Ending table[] = {
      {"heeds SIGTERM", "sleep 100 & echo ready; wait", std::chrono::seconds(30), false},
      {"stopped, then heeds SIGTERM once continued",
       "sleep 100 & (kill -STOP $$; echo ready) & wait", std::chrono::seconds(30), false},
      {"ignores SIGTERM", "trap '' TERM; sleep 100 & echo ready; wait", milliseconds(300), true},
  };
  for (const Ending& row : table) {
    SCOPED_TRACE(row.what);
    const GroupChild child(row.script);
    EXPECT_FALSE(group_gone(child.group()));
    const Clock::time_point start = Clock::now();
    const pid_t groups[] = {child.group()};
    EXPECT_TRUE(end_groups(groups, SIGTERM, row.grace));
    const Clock::duration took = Clock::now() - start;
    EXPECT_TRUE(group_gone(child.group()));
    if (row.waits_out_the_grace) {
      EXPECT_GE(took, row.grace);
    } else {
      EXPECT_LT(took, row.grace);
    }
  }
}

TEST(ProcessGroups, SeveralGroupsEndTogether) {
  const GroupChild first("sleep 100 & echo ready; wait");
  const GroupChild second("trap '' TERM; sleep 100 & echo ready; wait");
  const pid_t groups[] = {first.group(), second.group()};
  const Clock::time_point start = Clock::now();
  EXPECT_TRUE(end_groups(groups, SIGTERM, milliseconds(300)));
  // One grace for both, not one after the other.
  EXPECT_LT(Clock::now() - start, milliseconds(300) * 2 + milliseconds(500));
  EXPECT_TRUE(group_gone(first.group()));
  EXPECT_TRUE(group_gone(second.group()));
}

TEST(ProcessGroups, IdsThatNameNoSingleGroupAreNeverSignalled) {
  // Signalling group 0, 1 or "-1" would reach this process's own group or every process.
  for (const pid_t id : {pid_t{0}, pid_t{1}, pid_t{-1}}) {
    EXPECT_FALSE(signal_group(id, 0)) << id;
    EXPECT_TRUE(group_gone(id)) << id;
  }
  const pid_t none[] = {0, 1};
  EXPECT_TRUE(end_groups(none, SIGKILL, milliseconds(0)));
}

}  // namespace
}  // namespace runner
