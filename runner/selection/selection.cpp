#include "runner/selection/selection.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "runner/selection/recorded_order.hpp"
#include "runner/selection/siphash.hpp"
#include "runner/selection/timed_shards.hpp"

namespace runner {

namespace {

bool matches(std::string_view pattern, std::string_view name, bool exact) {
  return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
}

bool matches_any(const std::vector<std::string>& patterns, std::string_view name, bool exact) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return matches(pattern, name, exact); });
}

bool is_kept(const CaseDescriptor& d, const RunOptions& options) {
  if (!options.filters.empty() && !matches_any(options.filters, d.name, options.exact)) {
    return false;
  }
  if (!options.skip.empty() && matches_any(options.skip, d.name, options.exact)) return false;
  if (options.exclude_expected_failures && d.expected_failure.expected()) return false;
  return options.ignored_mode != IgnoredMode::Only || d.ignore;
}

// The hash of the selected names (with each name's padding mode, none for plain cases) that
// every step of the shuffle mixes in, so the order depends on the selection as well as on the
// seed.
std::uint64_t names_hash(const std::vector<std::string_view>& names) {
  SipHasher hasher = SipHasher::sip13_zero_key();
  hasher.write_u64_le(names.size());
  for (std::string_view name : names) {
    hasher.write_u64_le(2);
    hasher.write(name);
    hasher.write_u8(0xff);
    hasher.write_u64_le(0);
  }
  return hasher.finish();
}

std::uint64_t mix(std::uint64_t state, std::uint64_t names) {
  SipHasher hasher = SipHasher::sip13_zero_key();
  hasher.write_u64_le(state);
  hasher.write_u64_le(names);
  return hasher.finish();
}

// Numbered in name order, which is the registry's, before any shuffle: every shard of one run
// sees the same numbering, so the shards are disjoint and together hold every selected case.
std::vector<TestCase> stride_share(std::vector<TestCase> selected, const Shard& shard) {
  std::vector<TestCase> share;
  for (std::size_t number = 0; number < selected.size(); ++number) {
    if (number % shard.total == shard.index) share.push_back(std::move(selected[number]));
  }
  return share;
}

// The shard's cases by time; they keep their selected order, which is the order they run in.
std::vector<TestCase> timed_share(std::vector<TestCase> selected, const Shard& shard,
                                  const CaseTimings& timings, bool& untimed) {
  std::vector<std::string_view> names;
  names.reserve(selected.size());
  for (const TestCase& test_case : selected) names.push_back(test_case.descriptor.name);
  const TimedShares shares = share_by_time(names, timings, shard.total);
  untimed = shares.timed == 0 && !selected.empty();
  std::vector<TestCase> share;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    if (shares.shard_of[i] == shard.index) share.push_back(std::move(selected[i]));
  }
  return share;
}

}  // namespace

std::vector<TestCase> select_cases(std::span<const TestCase* const> cases,
                                   const RunOptions& options) {
  // Counted first: a run of many cases would otherwise hold its copies twice while they grow.
  std::vector<TestCase> kept;
  kept.reserve(static_cast<std::size_t>(std::count_if(
      cases.begin(), cases.end(),
      [&](const TestCase* test_case) { return is_kept(test_case->descriptor, options); })));
  for (const TestCase* test_case : cases) {
    if (!is_kept(test_case->descriptor, options)) continue;
    kept.push_back(*test_case);
    if (options.ignored_mode != IgnoredMode::Normal) kept.back().descriptor.ignore = false;
  }
  return kept;
}

RunSelection select_for_run(std::span<const TestCase* const> cases, const RunOptions& options,
                            const RecordBook* history) {
  RunSelection selection;
  std::vector<TestCase> selected = select_cases(cases, options);
  if (options.shard && options.shard_timings) {
    selected = timed_share(std::move(selected), *options.shard, *options.shard_timings,
                           selection.timings_name_no_case);
  } else if (options.shard) {
    selected = stride_share(std::move(selected), *options.shard);
  }
  if (options.rerun_failed) {
    selected = failed_in_records(std::move(selected), history ? *history : RecordBook());
  }
  // The tests stay where they are, closed up over the benchmarks taken out, so the selection is
  // never held twice.
  std::size_t tests = 0;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    TestCase& test_case = selected[i];
    if (test_case.is_benchmark() && options.run_benchmarks) {
      selection.benchmarks.push_back(std::move(test_case));
      continue;
    }
    // A benchmark outside benchmark mode runs once as a plain case, unpadded like one.
    test_case.descriptor.padding = NamePadding::None;
    if (tests != i) selected[tests] = std::move(test_case);
    ++tests;
  }
  selected.erase(selected.begin() + static_cast<std::ptrdiff_t>(tests), selected.end());
  selection.tests = std::move(selected);
  selection.filtered_out = cases.size() - selection.tests.size() - selection.benchmarks.size();
  return selection;
}

std::vector<std::size_t> shuffle_order(std::uint64_t seed,
                                       const std::vector<std::string_view>& names) {
  std::vector<std::size_t> order(names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const std::uint64_t hashed_names = names_hash(names);
  std::uint64_t state = seed;
  for (std::size_t i = 0; i < order.size(); ++i) {
    state = mix(state, hashed_names);
    const std::size_t j = i + static_cast<std::size_t>(state % (order.size() - i));
    std::swap(order[i], order[j]);
  }
  return order;
}

RunPlan plan_run(std::span<const TestCase* const> cases, const RunOptions& options,
                 const RecordBook* history) {
  RunSelection selection = select_for_run(cases, options, history);
  RunPlan plan;
  plan.filtered_out = selection.filtered_out;
  plan.timings_name_no_case = selection.timings_name_no_case;
  plan.nothing_to_rerun =
      options.rerun_failed && selection.tests.empty() && selection.benchmarks.empty();
  plan.seed = options.shuffle_seed;
  std::vector<QueuedCase> numbered;
  numbered.reserve(selection.tests.size());
  for (TestCase& test_case : selection.tests) {
    numbered.push_back({numbered.size(), std::move(test_case)});
  }
  if (plan.seed) {
    std::vector<std::string_view> names;
    for (const QueuedCase& queued : numbered) names.push_back(queued.test_case.descriptor.name);
    plan.queue.reserve(numbered.size());
    for (const std::size_t index : shuffle_order(*plan.seed, names)) {
      plan.queue.push_back(std::move(numbered[index]));
    }
  } else {
    plan.queue = std::move(numbered);
    order_by_records(plan.queue, options.recorded_order, history ? *history : RecordBook());
  }
  for (TestCase& bench : selection.benchmarks) {
    bench.descriptor.padding = NamePadding::PadOnRight;
    plan.benchmarks.push_back({plan.queue.size() + plan.benchmarks.size(), std::move(bench)});
  }
  return plan;
}

}  // namespace runner
