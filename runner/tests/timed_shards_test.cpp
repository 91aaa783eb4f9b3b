/*
 * Checks how cases are split between shards by recorded duration, longest first, each to the shard
 * with the least time so far. Helpers build timings from literal values, call share_by_time and
 * regroup its answer into one list of names per shard, which the tests compare with splits worked
 * out by hand. Later tests go through select_for_run and plan_run with a registry of case
 * pointers, to see that separately computed shards fit together and that timings naming no
 * selected case are reported.
 */
#include "runner/selection/timed_shards.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runner/core/registration.hpp"
#include "runner/selection/selection.hpp"

namespace runner {
namespace {

using Names = std::vector<std::string>;
using Shards = std::vector<Names>;

CaseTimings timings_of(std::map<std::string, double, std::less<>> milliseconds) {
  return CaseTimings{"timings.jsonl", std::move(milliseconds)};
}

// The names each shard takes, in the order given.
Shards shares_of(const Names& names, const CaseTimings& timings, std::uint64_t total) {
  const std::vector<std::string_view> views(names.begin(), names.end());
  const TimedShares shares = share_by_time(views, timings, total);
  // One list per shard, empty ones included, so 2 cases over 4 shards end in two empty lists.
  // `total` must therefore stay small here.
  Shards shards(total);
  for (std::size_t i = 0; i < names.size(); ++i) shards[shares.shard_of[i]].push_back(names[i]);
  return shards;
}

// `at` throws for a name the timings lack, so this suits only shards whose cases all have a
// recorded time.
double time_of(const Names& shard, const CaseTimings& timings) {
  double total = 0;
  for (const std::string& name : shard) total += timings.milliseconds.at(name);
  return total;
}

// The figure's fixture: 4 cases of 800 ms and 36 of 100 ms, named so that the stride puts all
// four slow ones in shard 0.
CaseTimings forty_transcripts(Names& names) {
  std::map<std::string, double, std::less<>> milliseconds;
  for (int i = 0; i < 40; ++i) {
    // The zero padding makes name order equal number order (golden_t04 before golden_t10), so the
    // slow cases stay four places apart when the names are sorted.
    const std::string name = "golden_t" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    names.push_back(name);
    milliseconds[name] = i < 16 && i % 4 == 0 ? 800 : 100;
  }
  return timings_of(std::move(milliseconds));
}

TEST(TimedShards, FortyTranscriptsSplitWithinATenthOfTheEvenShare) {
  Names names;
  const CaseTimings timings = forty_transcripts(names);
  // (3,200 + 3,600) / 4 = 1,700 ms. Whole numbers of this size are exact in a double, so the
  // equality check below needs no tolerance.
  const double even = (4 * 800 + 36 * 100) / 4.0;
  double longest = 0;
  for (const Names& shard : shares_of(names, timings, 4)) {
    longest = std::max(longest, time_of(shard, timings));
  }
  EXPECT_EQ(longest, even);  // 1,700 ms each: one slow case and nine quick ones
  EXPECT_LE(longest, 1.2 * even);
}

// Shares are listed in the order the names were given, not the order taken. In the first row b (5)
// goes to shard 0, c (4) and d (3) to shard 1, making 7, then e (3) to shard 0, making 8, and a
// (1) to shard 1, which therefore reads a, c, d.
TEST(TimedShards, LongestFirstToTheLeastLoadedShardWithTiesSettled) {
  const struct {
    const char* label;
    Names names;
    std::map<std::string, double, std::less<>> milliseconds;
    std::uint64_t total;
    Shards expected;
  } rows[] = {
      {"longest first, each to the least loaded",
       {"a", "b", "c", "d", "e"},
       {{"a", 1}, {"b", 5}, {"c", 4}, {"d", 3}, {"e", 3}},
       2,
       {{"b", "e"}, {"a", "c", "d"}}},
      {"equal durations: by name, to the lowest index",
       {"d", "c", "b", "a"},
       {{"a", 2}, {"b", 2}, {"c", 2}, {"d", 2}},
       3,
       {{"d", "a"}, {"b"}, {"c"}}},
      {"equal loads: the lower index takes the next case",
       {"x", "y", "z"},
       {{"x", 3}, {"y", 3}, {"z", 1}},
       2,
       {{"x", "z"}, {"y"}}},
      {"no time at all: spread by count, not piled on shard 0",
       {"a", "b", "c", "d"},
       {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}},
       2,
       {{"a", "c"}, {"b", "d"}}},
      // The median of the named selected cases (1, 2, 9, 9: 5.5), not of the whole file; as 9
      // or 1000 it would go before r and s.
      {"an unnamed case counts as the median",
       {"p", "q", "r", "s", "new"},
       {{"p", 1}, {"q", 2}, {"r", 9}, {"s", 9}, {"deleted", 1000}},
       3,
       {{"r"}, {"s"}, {"p", "q", "new"}}},
      {"odd count: the middle one",
       {"a", "b", "c", "new1", "new2"},
       {{"a", 1}, {"b", 7}, {"c", 9}},
       2,
       {{"c", "new2"}, {"a", "b", "new1"}}},
      {"nothing named: dealt out in name order, as the stride",
       {"a", "b", "c", "d", "e"},
       {{"other", 5}},
       2,
       {{"a", "c", "e"}, {"b", "d"}}},
      {"more shards than cases: one each, from the lowest",
       {"a", "b"},
       {{"a", 1}, {"b", 2}},
       4,
       {{"b"}, {"a"}, {}, {}}},
  };
  // In the median row r and s (9 each) take shards 0 and 1 and new (5.5) takes shard 2. q and p
  // follow it there, since that shard's load, 5.5 and then 7.5, is still below 9.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(shares_of(row.names, timings_of(row.milliseconds), row.total), row.expected);
  }
}

TEST(TimedShards, CountsTheCasesTheTimingsName) {
  const std::vector<std::string_view> names = {"a", "b", "c"};
  // z has a time but is not among the names, so the count is 2, not 3.
  EXPECT_EQ(share_by_time(names, timings_of({{"a", 1}, {"c", 2}, {"z", 3}}), 2).timed, 2U);
  EXPECT_EQ(share_by_time(names, timings_of({{"z", 3}}), 2).timed, 0U);
}

TEST(TimedShards, AHugeShardCountCostsNoMoreThanAShardPerCase) {
  const std::vector<std::string_view> names = {"a", "b"};
  // Called directly, because shares_of would allocate a list for each of the 10^12 shards.
  const TimedShares shares = share_by_time(names, timings_of({}), 1'000'000'000'000);
  EXPECT_EQ(shares.shard_of, (std::vector<std::uint64_t>{0, 1}));
}

TestCase plain(const std::string& name) {
  return make_case(name, "tests/golden_tarv.cpp", 1, kTestNameColumn, {},
                   TestEntry([]() -> std::optional<std::string> { return std::nullopt; }));
}

// Each of 4 shards computes its share on its own, from a registry listed in any order.
TEST(TimedShards, FourShardsAreDisjointCoverTheSelectionAndIgnoreTheRegistrysOrder) {
  Names names;
  const CaseTimings timings = forty_transcripts(names);
  std::vector<TestCase> owned;
  for (const std::string& name : names) owned.push_back(plain(name));
  owned.push_back(plain("golden_unnamed"));  // not in the file: the median
  owned.push_back(plain("skipped_case"));
  std::vector<const TestCase*> in_order;
  // Pointers are taken only after the last push_back, since a growing vector may move its elements
  // and leave earlier pointers dangling.
  for (const TestCase& c : owned) in_order.push_back(&c);
  std::vector<const TestCase*> reversed(in_order.rbegin(), in_order.rend());
  std::vector<const TestCase*> rotated = in_order;
  std::rotate(rotated.begin(), rotated.begin() + 17, rotated.end());

  std::vector<std::set<std::string>> first_shares;
  for (const auto* listing : {&in_order, &reversed, &rotated}) {
    std::vector<std::set<std::string>> shares;
    // A multiset keeps duplicates, so a case taken by two shards shows up as an extra entry in the
    // comparison below.
    std::multiset<std::string> together;
    for (std::uint64_t index = 0; index < 4; ++index) {
      RunOptions options;
      options.skip = {"skipped"};
      options.shard = Shard{index, 4, std::nullopt};
      options.shard_timings = timings;
      const RunSelection run = select_for_run(*listing, options);
      EXPECT_FALSE(run.timings_name_no_case);
      std::set<std::string> share;
      for (const TestCase& c : run.tests) share.insert(c.descriptor.name);
      // Cases of other shards count as filtered out along with the skipped one: of the 42 owned, a
      // shard that takes 10 reports 32.
      EXPECT_EQ(run.filtered_out, owned.size() - share.size());
      together.insert(share.begin(), share.end());
      shares.push_back(std::move(share));
    }
    std::multiset<std::string> selected(names.begin(), names.end());
    selected.insert("golden_unnamed");
    EXPECT_EQ(together, selected);  // each selected case once, the skipped one nowhere
    if (first_shares.empty()) first_shares = shares;
    EXPECT_EQ(shares, first_shares);
  }
}

TEST(TimedShards, AShardKeepsItsCasesInSelectionOrderAndSaysWhenTheFileNamesNone) {
  const std::vector<TestCase> owned = {plain("a"), plain("b"), plain("c"), plain("d")};
  std::vector<const TestCase*> registry;
  for (const TestCase& c : owned) registry.push_back(&c);
  RunOptions options;
  options.shard = Shard{0, 2, std::nullopt};
  // c goes to shard 0 and d to shard 1 (5 each), then a to shard 0 and b to shard 1, so shard 0
  // holds c and a.
  options.shard_timings = timings_of({{"a", 1}, {"b", 1}, {"c", 5}, {"d", 5}});
  RunSelection run = select_for_run(registry, options);
  Names kept;
  for (const TestCase& c : run.tests) kept.push_back(c.descriptor.name);
  EXPECT_EQ(kept, (Names{"a", "c"}));  // taken c first, but run in the usual order
  EXPECT_FALSE(run.timings_name_no_case);

  options.shard_timings = timings_of({{"renamed", 3}});
  EXPECT_TRUE(select_for_run(registry, options).timings_name_no_case);
  EXPECT_TRUE(plan_run(registry, options).timings_name_no_case);
  // Nothing selected: nothing for the file to name.
  options.filters = {"nothing"};
  EXPECT_FALSE(select_for_run(registry, options).timings_name_no_case);
}

}  // namespace
}  // namespace runner
