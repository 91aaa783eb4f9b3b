/*
 * Checks how a registry and a set of options become the cases that run. select_cases gives the
 * view a listing uses; select_for_run also applies the shard, sets benchmarks apart and counts
 * what was left out; the plan from plan_run numbers the cases and orders them by a seed or by the
 * records of earlier runs. The tests build small registries and compare names, which show both the
 * choice and the order. Shuffling is also checked alone, through shuffle_order.
 */
#include "runner/selection/selection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "runner/core/registration.hpp"
#include "runner/execution/failure.hpp"
#include "runner/records/record_book.hpp"

namespace runner {
namespace {

using Names = std::vector<std::string>;

// In ascending byte order, which the expected lists below follow, since a selection keeps the
// registry's order. Three of the nine end in `_empty`. A name added here changes the shard tables,
// the shuffled orders and the literal 9 further down.
const Names kGoldenNames = {
    "golden_cleanup_session_empty",
    "golden_deliver",
    "golden_deliver_no_target",
    "golden_list_empty",
    "golden_session_resume_empty",
    "golden_setup",
    "golden_stop_all",
    "golden_stop_nonexistent",
    "golden_unknown_cmd",
};

// A case that is not a benchmark, with the given markers. Its entry is there because make_case
// takes one; the tests here select and order cases and never run them.
TestCase plain(const std::string& name, std::vector<Attribute> markers = {}) {
  return make_case(name, "tests/golden_tarv.cpp", 1, kTestNameColumn, markers,
                   TestEntry([]() -> std::optional<std::string> { return std::nullopt; }));
}

TestCase bench(const std::string& name) {
  TestCase c =
      make_case(name, "tests/benches.cpp", 1, kBenchNameColumn, {}, BenchEntry([](Bencher&) {}));
  // Set by hand so that a test can tell a benchmark left as it was from one turned into a plain
  // case, whose padding becomes None.
  c.descriptor.padding = NamePadding::PadOnRight;
  return c;
}

/// A registry over owned cases, handed out as the pointer list the runner receives.
class Registry {
 public:
  // The pointers are taken once the cases have reached their final place in cases_. Adding to
  // cases_ later could move the elements and leave the pointers behind, so both vectors stay as
  // they are after construction. Moving a Registry keeps the elements where they are.
  explicit Registry(std::vector<TestCase> cases) : cases_(std::move(cases)) {
    for (const TestCase& c : cases_) pointers_.push_back(&c);
  }
  // The span looks into this object, so the Registry has to outlive every use of the view.
  std::span<const TestCase* const> view() const { return pointers_; }

 private:
  std::vector<TestCase> cases_;
  std::vector<const TestCase*> pointers_;
};

Registry golden_registry() {
  std::vector<TestCase> cases;
  for (const std::string& name : kGoldenNames) cases.push_back(plain(name));
  return Registry(std::move(cases));
}

Names names_of(const std::vector<TestCase>& cases) {
  Names names;
  for (const TestCase& c : cases) names.push_back(c.descriptor.name);
  return names;
}

struct SelectionCase {
  std::string label;
  std::vector<std::string> filters;
  std::vector<std::string> skip;
  // Applies to the filters and the skip patterns alike: off, a pattern matches anywhere in a name;
  // on, it must be the whole name.
  bool exact = false;
  Names kept;
};

TEST(Selection, FiltersAndSkipPatternsOverTheGoldenNames) {
  const Names six_without_empty = {
      "golden_deliver",  "golden_deliver_no_target", "golden_setup",
      "golden_stop_all", "golden_stop_nonexistent",  "golden_unknown_cmd"};
  // The empty pattern shows the two ways of matching. As a substring it is found in every name, so
  // as a filter it keeps all nine and as a skip pattern none. With exact it equals no name, and
  // the two results swap. An empty list of filters, unlike a list with an empty filter, keeps
  // everything in both ways.
  const std::vector<SelectionCase> cases = {
      {"no filter", {}, {}, false, kGoldenNames},
      {"substring", {"deliver"}, {}, false, {"golden_deliver", "golden_deliver_no_target"}},
      {"exact misses", {"deliver"}, {}, true, {}},
      {"exact hits", {"golden_deliver"}, {}, true, {"golden_deliver"}},
      {"any of several, registry order",
       {"stop", "list"},
       {},
       false,
       {"golden_list_empty", "golden_stop_all", "golden_stop_nonexistent"}},
      {"filter then skip", {"stop"}, {"all"}, false, {"golden_stop_nonexistent"}},
      {"skip alone", {}, {"_empty"}, false, six_without_empty},
      {"case-sensitive", {"Golden"}, {}, false, {}},
      {"empty filter", {""}, {}, false, kGoldenNames},
      {"empty skip", {}, {""}, false, {}},
      {"empty filter exact", {""}, {}, true, {}},
      {"empty skip exact", {}, {""}, true, kGoldenNames},
      {"exact skip",
       {},
       {"golden_deliver"},
       true,
       {"golden_cleanup_session_empty", "golden_deliver_no_target", "golden_list_empty",
        "golden_session_resume_empty", "golden_setup", "golden_stop_all", "golden_stop_nonexistent",
        "golden_unknown_cmd"}},
  };
  const Registry registry = golden_registry();
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.label);
    RunOptions options;
    options.filters = c.filters;
    options.skip = c.skip;
    options.exact = c.exact;
    // The listing and the run must agree on what is kept when no shard is set. Only the run's
    // result carries the count of cases left out.
    EXPECT_EQ(names_of(select_cases(registry.view(), options)), c.kept);
    const RunSelection run = select_for_run(registry.view(), options);
    EXPECT_EQ(names_of(run.tests), c.kept);
    EXPECT_EQ(run.filtered_out, kGoldenNames.size() - c.kept.size());
  }
}

TEST(Selection, IgnoredModesKeepAndUnmarkAsAsked) {
  const Registry registry({plain("a"), plain("b", {attributes::ignore}),
                           plain("c", {attributes::ignore("slow")}), plain("d")});
  RunOptions options;

  // By default an ignored case stays in the selection with its mark, so that it can still be
  // reported; b and c sit at indexes 1 and 2.
  std::vector<TestCase> normal = select_cases(registry.view(), options);
  ASSERT_EQ(names_of(normal), (Names{"a", "b", "c", "d"}));
  EXPECT_TRUE(normal[1].descriptor.ignore);
  EXPECT_TRUE(normal[2].descriptor.ignore);

  // Include keeps all four cases and clears the marks on b and c, so they run like the others.
  options.ignored_mode = IgnoredMode::Include;
  for (const TestCase& c : select_cases(registry.view(), options)) {
    EXPECT_FALSE(c.descriptor.ignore) << c.descriptor.name;
  }
  EXPECT_EQ(select_cases(registry.view(), options).size(), 4u);

  // Only drops the unmarked a and d, which count as filtered out, and clears the marks of the two
  // it keeps.
  options.ignored_mode = IgnoredMode::Only;
  const RunSelection only = select_for_run(registry.view(), options);
  EXPECT_EQ(names_of(only.tests), (Names{"b", "c"}));
  for (const TestCase& c : only.tests) EXPECT_FALSE(c.descriptor.ignore);
  EXPECT_EQ(only.filtered_out, 2u);

  // The registry itself keeps its marks.
  EXPECT_TRUE(registry.view()[1]->descriptor.ignore);
}

TEST(Selection, OnlyIgnoredOverTheGoldenCasesKeepsNothing) {
  const Registry registry = golden_registry();
  RunOptions options;
  options.ignored_mode = IgnoredMode::Only;
  const RunSelection run = select_for_run(registry.view(), options);
  EXPECT_TRUE(run.tests.empty());
  // None of the golden cases is marked as ignored, so all nine are filtered out, and Include below
  // has nothing to unmark.
  EXPECT_EQ(run.filtered_out, 9u);
  options.ignored_mode = IgnoredMode::Include;
  EXPECT_EQ(names_of(select_cases(registry.view(), options)), kGoldenNames);
}

TEST(Selection, ExcludingExpectedFailuresDropsEveryShouldFailCase) {
  // The marker counts with or without an expected text: b and c both go, and both are added to
  // filtered_out.
  const Registry registry({plain("a"), plain("b", {attributes::should_fail}),
                           plain("c", {attributes::should_fail("text")})});
  RunOptions options;
  options.exclude_expected_failures = true;
  EXPECT_EQ(names_of(select_cases(registry.view(), options)), (Names{"a"}));
  EXPECT_EQ(select_for_run(registry.view(), options).filtered_out, 2u);
}

TEST(Selection, BenchmarksRunAsPlainCasesUnlessBenchmarksRun) {
  const Registry registry({plain("a"), bench("b"), plain("c"), bench("d")});
  RunOptions options;

  // Benchmarks are not being run, so b and d join the tests at their registry places with their
  // padding taken away, and nothing counts as filtered out.
  const RunSelection plain_run = select_for_run(registry.view(), options);
  EXPECT_EQ(names_of(plain_run.tests), (Names{"a", "b", "c", "d"}));
  EXPECT_TRUE(plain_run.benchmarks.empty());
  for (const TestCase& c : plain_run.tests) {
    EXPECT_EQ(c.descriptor.padding, NamePadding::None) << c.descriptor.name;
  }
  EXPECT_EQ(plain_run.filtered_out, 0u);

  options.run_benchmarks = true;
  // Turning the tests off does not empty run.tests: a and c are still in the selection, and
  // whoever runs it has to look at run_tests.
  options.run_tests = false;
  const RunSelection bench_run = select_for_run(registry.view(), options);
  EXPECT_EQ(names_of(bench_run.tests), (Names{"a", "c"}));
  EXPECT_EQ(names_of(bench_run.benchmarks), (Names{"b", "d"}));
  EXPECT_EQ(bench_run.benchmarks[0].descriptor.padding, NamePadding::PadOnRight);
  EXPECT_EQ(bench_run.filtered_out, 0u) << "plain cases that will not run stay selected";

  // A listing never converts.
  const std::vector<TestCase> listed = select_cases(registry.view(), options);
  // Index 1 is b. The options still ask for benchmarks here, and the listing gives one unsplit
  // list in which b keeps its kind, its padding and its place.
  EXPECT_TRUE(listed[1].is_benchmark());
  EXPECT_EQ(listed[1].descriptor.padding, NamePadding::PadOnRight);
}

struct ShardCase {
  std::string label;
  std::vector<std::string> filters;
  std::vector<std::string> skip;
  std::uint64_t index = 0;
  Names kept;
};

TEST(Sharding, EachOfThreeShardsTakesEveryThirdSelectedCaseInNameOrder) {
  // A case belongs to the shard given by its place in the selection modulo 3. Over all nine, shard
  // 0 takes places 0, 3 and 6. With `_empty` skipped six are left and golden_stop_all moves from
  // place 6 to place 3, so it stays in shard 0. Two cases over three shards leave the last one
  // empty, which is no error.
  const std::vector<ShardCase> cases = {
      {"all, shard 0",
       {},
       {},
       0,
       {"golden_cleanup_session_empty", "golden_list_empty", "golden_stop_all"}},
      {"all, shard 1",
       {},
       {},
       1,
       {"golden_deliver", "golden_session_resume_empty", "golden_stop_nonexistent"}},
      {"all, shard 2",
       {},
       {},
       2,
       {"golden_deliver_no_target", "golden_setup", "golden_unknown_cmd"}},
      // Numbered after filtering, so a filter does not leave shards empty by accident of names.
      {"filtered, shard 0", {"deliver"}, {}, 0, {"golden_deliver"}},
      {"filtered, shard 1", {"deliver"}, {}, 1, {"golden_deliver_no_target"}},
      {"filtered, shard 2", {"deliver"}, {}, 2, {}},
      {"skipped, shard 0", {}, {"_empty"}, 0, {"golden_deliver", "golden_stop_all"}},
      {"skipped, shard 1",
       {},
       {"_empty"},
       1,
       {"golden_deliver_no_target", "golden_stop_nonexistent"}},
      {"skipped, shard 2", {}, {"_empty"}, 2, {"golden_setup", "golden_unknown_cmd"}},
  };
  const Registry registry = golden_registry();
  for (const ShardCase& c : cases) {
    SCOPED_TRACE(c.label);
    RunOptions options;
    options.filters = c.filters;
    options.skip = c.skip;
    options.shard = Shard{c.index, 3, std::nullopt};
    const RunSelection run = select_for_run(registry.view(), options);
    EXPECT_EQ(names_of(run.tests), c.kept);
    // Cases of other shards count as filtered out too: with `deliver` and shard 0 one case is kept
    // and eight are not.
    EXPECT_EQ(run.filtered_out, kGoldenNames.size() - c.kept.size());
  }
}

TEST(Sharding, ThreeShardsAreDisjointAndTogetherHoldTheWholeSelection) {
  const Registry registry({plain("a"), plain("b", {attributes::ignore}), bench("c"), plain("d"),
                           bench("e"), plain("f"), plain("g")});
  // Each function changes fresh options, so the rows do not affect one another: everything, a
  // filter, a skip with benchmarks set apart, and the ignored case included with its mark cleared.
  const std::vector<std::function<void(RunOptions&)>> settings = {
      [](RunOptions&) {},
      [](RunOptions& o) {
        o.filters = {"a", "e", "f", "g"};
      },
      [](RunOptions& o) { o.skip = {"d"}, o.run_benchmarks = true; },
      [](RunOptions& o) { o.ignored_mode = IgnoredMode::Include; },
  };
  for (std::size_t row = 0; row < settings.size(); ++row) {
    SCOPED_TRACE(row);
    RunOptions options;
    settings[row](options);
    const RunSelection whole = select_for_run(registry.view(), options);
    // Tests and benchmarks go into one list because the third row splits them. Sorting both sides
    // takes away the order in which the lists and shards were joined.
    Names all = names_of(whole.tests);
    for (const std::string& name : names_of(whole.benchmarks)) all.push_back(name);
    std::sort(all.begin(), all.end());

    Names together;
    std::uint64_t filtered_out = 0;
    for (std::uint64_t index = 0; index < 3; ++index) {
      options.shard = Shard{index, 3, std::nullopt};
      const RunSelection share = select_for_run(registry.view(), options);
      for (const std::string& name : names_of(share.tests)) together.push_back(name);
      for (const std::string& name : names_of(share.benchmarks)) together.push_back(name);
      filtered_out += share.filtered_out;
    }
    std::sort(together.begin(), together.end());
    // Sorted, a name taken by two shards would show up twice.
    EXPECT_EQ(together, all);
    // Each shard counts all it does not hold. A selected case is left out by two shards and an
    // unselected one by all three, so the sum is three times the registry less the selection. With
    // the four filtered names that is 3 * 7 - 4 = 17.
    EXPECT_EQ(filtered_out, 3 * registry.view().size() - all.size());
  }
}

TEST(Sharding, OneShardKeepsEverythingAndListingsAreNeverSharded) {
  const Registry registry = golden_registry();
  RunOptions options;
  options.shard = Shard{0, 1, std::nullopt};
  EXPECT_EQ(names_of(select_for_run(registry.view(), options).tests), kGoldenNames);
  // Shard 1 of 2 would hold four of the nine cases in a run; select_cases does not look at the
  // shard and lists them all.
  options.shard = Shard{1, 2, std::nullopt};
  EXPECT_EQ(names_of(select_cases(registry.view(), options)), kGoldenNames);
}

// Pairs each case's number with its name in queue order, so one comparison checks both the order
// and the numbers.
std::vector<std::pair<std::uint64_t, std::string>> numbered(const std::vector<QueuedCase>& queue) {
  std::vector<std::pair<std::uint64_t, std::string>> out;
  for (const QueuedCase& queued : queue)
    out.emplace_back(queued.id, queued.test_case.descriptor.name);
  return out;
}

TEST(RunPlan, SeededPlanRunsTheShuffledSelectionAndNumbersEachCaseByItsSelectedPlace) {
  const Registry registry({plain("a"), bench("b"), plain("c"), plain("d"), plain("e"), bench("f")});
  RunOptions options;
  options.run_benchmarks = true;
  // Drops e, the one case counted as filtered out. That leaves a, c and d as tests and b and f as
  // benchmarks.
  options.skip = {"e"};
  options.shuffle_seed = 1;
  const RunPlan plan = plan_run(registry.view(), options);
  EXPECT_EQ(plan.seed, 1u);
  EXPECT_EQ(plan.filtered_out, 1u);
  const std::vector<std::string_view> selected = {"a", "c", "d"};
  std::vector<std::pair<std::uint64_t, std::string>> expected;
  // shuffle_order returns indexes into the names it was given. Since the tests are numbered from 0
  // in selected order, each index is also the number the queued case must carry.
  for (const std::size_t index : shuffle_order(1, selected)) {
    expected.emplace_back(index, std::string(selected[index]));
  }
  // If the first case stayed in front, the comparison below could not tell a shuffled queue from
  // an unshuffled one so clearly.
  ASSERT_NE(expected.front().first, 0u) << "the seed must move the first case for this check";
  EXPECT_EQ(numbered(plan.queue), expected);
  using Numbered = std::vector<std::pair<std::uint64_t, std::string>>;
  // Benchmarks are numbered on after the three tests, from 3, and keep the registry's order
  // whatever the seed.
  EXPECT_EQ(numbered(plan.benchmarks), (Numbered{{3, "b"}, {4, "f"}}));
  for (const QueuedCase& queued : plan.benchmarks) {
    EXPECT_EQ(queued.test_case.descriptor.padding, NamePadding::PadOnRight);
  }
}

TEST(RunPlan, UnseededPlanKeepsTheRegistrysOrder) {
  // Deliberately out of name order: the plan must follow the registry and not sort the names
  // itself.
  const Registry registry({plain("b"), plain("a"), plain("c")});
  const RunPlan plan = plan_run(registry.view(), RunOptions{});
  EXPECT_EQ(plan.seed, std::nullopt);
  using Numbered = std::vector<std::pair<std::uint64_t, std::string>>;
  EXPECT_EQ(numbered(plan.queue), (Numbered{{0, "b"}, {1, "a"}, {2, "c"}}));
  EXPECT_TRUE(plan.benchmarks.empty());
}

// Turns the indexes from shuffle_order back into names. The views point into the `names`
// parameter, which lives until the function returns.
Names shuffled(std::uint64_t seed, Names names) {
  const std::vector<std::string_view> views(names.begin(), names.end());
  Names order;
  for (const std::size_t index : shuffle_order(seed, views)) order.push_back(names[index]);
  return order;
}

TEST(Shuffle, KnownSeedsGiveTheirOrdersOverTheGoldenNames) {
  // Whole orders are written out so that a change in the shuffle shows up here: after such a
  // change a seed noted from an earlier run would no longer give the order it gave then.
  EXPECT_EQ(
      shuffled(0, kGoldenNames),
      (Names{"golden_deliver", "golden_deliver_no_target", "golden_list_empty", "golden_setup",
             "golden_unknown_cmd", "golden_stop_nonexistent", "golden_session_resume_empty",
             "golden_stop_all", "golden_cleanup_session_empty"}));
  EXPECT_EQ(shuffled(1, kGoldenNames),
            (Names{"golden_setup", "golden_session_resume_empty", "golden_stop_all",
                   "golden_list_empty", "golden_deliver", "golden_cleanup_session_empty",
                   "golden_unknown_cmd", "golden_stop_nonexistent", "golden_deliver_no_target"}));
  EXPECT_EQ(
      shuffled(42, kGoldenNames),
      (Names{"golden_deliver", "golden_setup", "golden_deliver_no_target", "golden_unknown_cmd",
             "golden_session_resume_empty", "golden_stop_all", "golden_cleanup_session_empty",
             "golden_stop_nonexistent", "golden_list_empty"}));
}

TEST(Shuffle, SameSeedGivesSameOrder) {
  // The last seed is the largest 64-bit value, 2^64 - 1, so the whole range of the type is
  // accepted.
  for (std::uint64_t seed : {0ULL, 5ULL, 18446744073709551615ULL}) {
    EXPECT_EQ(shuffled(seed, kGoldenNames), shuffled(seed, kGoldenNames)) << seed;
  }
}

TEST(Shuffle, OrderDependsOnTheSelectedNames) {
  // The same seed over a different selection is a different permutation, not the old one
  // restricted: dropping one name changes where the others land.
  Names without_first(kGoldenNames.begin() + 1, kGoldenNames.end());
  // Seed 1 puts golden_cleanup_session_empty sixth. Taking it out leaves the other eight in their
  // old order, which is what a shuffle that ignored the selection would give.
  Names restricted = shuffled(1, kGoldenNames);
  std::erase(restricted, kGoldenNames.front());
  EXPECT_NE(shuffled(1, without_first), restricted);
}

TEST(Shuffle, OrderIsAPermutation) {
  std::vector<std::string_view> names(kGoldenNames.begin(), kGoldenNames.end());
  std::vector<std::size_t> order = shuffle_order(12345, names);
  // Once sorted, index i must stand at place i. A repeated or out-of-range index would break that
  // at some place.
  std::sort(order.begin(), order.end());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
}

TEST(Shuffle, NoneOrOneCaseStaysAsItIs) {
  EXPECT_EQ(shuffled(3, {}), Names{});
  EXPECT_EQ(shuffled(3, {"golden_setup"}), Names{"golden_setup"});
}

// The history of earlier runs: each name with its latest outcome and duration in ms.
RecordBook history(const std::vector<std::tuple<std::string, RecordedOutcome, int>>& rows) {
  RecordBook book;
  for (const auto& [name, outcome, ms] : rows) {
    // Only the outcome and the duration differ from row to row; the last field is the same for all
    // of them, as no test here depends on it.
    book.add(name, RecordFields{outcome, std::chrono::milliseconds(ms), 1});
  }
  return book;
}

// Reads the queue alone; benchmarks are kept in a list of their own and do not appear.
Names queued_names(const RunPlan& plan) {
  Names names;
  for (const QueuedCase& queued : plan.queue) names.push_back(queued.test_case.descriptor.name);
  return names;
}

TEST(RecordedPlan, RerunTakesTheShardsCasesWhoseLatestRecordFailed) {
  const Registry registry({plain("a"), plain("b"), plain("c"), plain("d"), plain("e"), plain("f")});
  // Failed, timed out and interrupted all count as failed. Passed and ignored do not, and neither
  // does f, which has no record. So three cases run and three are filtered out.
  const RecordBook book = history({{"a", RecordedOutcome::Failed, 1},
                                   {"b", RecordedOutcome::TimedOut, 1},
                                   {"c", RecordedOutcome::Interrupted, 1},
                                   {"d", RecordedOutcome::Passed, 1},
                                   {"e", RecordedOutcome::Ignored, 1}});
  RunOptions options;
  options.rerun_failed = true;
  const RunPlan whole = plan_run(registry.view(), options, &book);
  EXPECT_EQ(queued_names(whole), (Names{"a", "b", "c"}));
  EXPECT_EQ(whole.filtered_out, 3u);
  EXPECT_FALSE(whole.nothing_to_rerun);
  // Shard 1 of 2 holds b, d and f: of them only b failed.
  options.shard = Shard{1, 2, std::nullopt};
  const RunPlan share = plan_run(registry.view(), options, &book);
  EXPECT_EQ(queued_names(share), (Names{"b"}));
  // Three cases belong to the other shard, and d and f are dropped for not having failed: 3 + 2 =
  // 5.
  EXPECT_EQ(share.filtered_out, 5u);
}

TEST(RecordedPlan, RerunWithNothingFailedRunsNothingAndSaysSo) {
  const Registry registry({plain("a"), plain("b")});
  const RecordBook book = history({{"a", RecordedOutcome::Passed, 1}});
  RunOptions options;
  options.rerun_failed = true;
  // A missing book is treated like a book without failures: neither falls back to running
  // everything. The cast gives both entries of the list the same pointer type, which the loop
  // needs.
  for (const RecordBook* given : {&book, static_cast<const RecordBook*>(nullptr)}) {
    const RunPlan plan = plan_run(registry.view(), options, given);
    EXPECT_TRUE(plan.queue.empty());
    EXPECT_TRUE(plan.nothing_to_rerun);
    EXPECT_EQ(plan.filtered_out, 2u);
  }
}

TEST(RecordedPlan, FailedFirstStartsWhatFailedThenTheRestEachInItsUsualOrder) {
  const Registry registry({plain("a"), plain("b"), plain("c"), plain("d"), plain("e")});
  // Here c has no record and e was ignored. Both belong to the rest, behind b and d, and keep
  // their usual places after a.
  const RecordBook book = history({{"a", RecordedOutcome::Passed, 1},
                                   {"b", RecordedOutcome::TimedOut, 1},
                                   {"d", RecordedOutcome::Failed, 1},
                                   {"e", RecordedOutcome::Ignored, 1}});
  RunOptions options;
  options.recorded_order = RecordedOrder::FailedFirst;
  const RunPlan plan = plan_run(registry.view(), options, &book);
  EXPECT_EQ(queued_names(plan), (Names{"b", "d", "a", "c", "e"}));
  using Numbered = std::vector<std::pair<std::uint64_t, std::string>>;
  EXPECT_EQ(numbered(plan.queue), (Numbered{{1, "b"}, {3, "d"}, {0, "a"}, {2, "c"}, {4, "e"}}))
      << "a case keeps the number of its selected place";
}

TEST(RecordedPlan, SlowestFirstCountsACaseWithoutARecordAsTheMedian) {
  struct Row {
    const char* what;
    std::vector<std::tuple<std::string, RecordedOutcome, int>> records;
    Names order;
  };
  // Only durations decide, not outcomes: in the second row b failed, yet it comes second because
  // of its 50 ms. There a and c tie at 5 ms and stay in registry order.
  const std::vector<Row> rows = {
      {"no records: the usual order", {}, {"a", "b", "c", "d", "e"}},
      {"longest first, ties in the usual order",
       {{"a", RecordedOutcome::Passed, 5},
        {"b", RecordedOutcome::Failed, 50},
        {"c", RecordedOutcome::Passed, 5},
        {"d", RecordedOutcome::Passed, 500},
        {"e", RecordedOutcome::Passed, 1}},
       {"d", "b", "a", "c", "e"}},
      // Of the cases run, 10, 30, 90 and 200 are known (f is not run): the lower middle one, 30,
      // stands for b, which then ties with d and keeps its usual place before it.
      {"unknown as the median",
       {{"a", RecordedOutcome::Passed, 10},
        {"c", RecordedOutcome::Passed, 90},
        {"d", RecordedOutcome::Passed, 30},
        {"e", RecordedOutcome::Passed, 200},
        {"f", RecordedOutcome::Passed, 1000}},
       {"e", "c", "b", "d", "a"}},
  };
  // f is left out on purpose. If its 1000 ms counted, the median would be 90, b would tie with c
  // and come before it, and the last row would fail.
  const Registry registry({plain("a"), plain("b"), plain("c"), plain("d"), plain("e")});
  RunOptions options;
  options.recorded_order = RecordedOrder::SlowestFirst;
  for (const Row& row : rows) {
    const RecordBook book = history(row.records);
    EXPECT_EQ(queued_names(plan_run(registry.view(), options, &book)), row.order) << row.what;
  }
}

}  // namespace
}  // namespace runner
