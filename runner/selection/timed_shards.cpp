#include "runner/selection/timed_shards.hpp"

#include <algorithm>
#include <cassert>
#include <numeric>
#include <queue>
#include <tuple>

namespace runner {
namespace {

// What a case counts as when the timings do not name it: the median of the durations they
// give for the selected cases, so that a new case counts as a typical one, not as free.
double median(std::vector<double> known) {
  if (known.empty()) return 1;  // every case counts the same
  const std::size_t middle = known.size() / 2;
  std::nth_element(known.begin(), known.begin() + middle, known.end());
  const double upper = known[middle];
  if (known.size() % 2 == 1) return upper;
  const double lower = *std::max_element(known.begin(), known.begin() + middle);
  return lower / 2 + upper / 2;
}

struct Load {
  double time = 0;
  std::size_t cases = 0;
  std::uint64_t index = 0;
  // The shard that takes the next case compares least. Counting cases in the ties spreads cases
  // of no measured time (a file of 0 ms durations) rather than piling them on shard 0.
  bool operator>(const Load& other) const {
    return std::tie(time, cases, index) > std::tie(other.time, other.cases, other.index);
  }
};

}  // namespace

TimedShares share_by_time(std::span<const std::string_view> names, const CaseTimings& timings,
                          std::uint64_t total) {
  assert(total > 0 && "a run has at least one shard");
  TimedShares shares;
  shares.shard_of.assign(names.size(), 0);
  std::vector<double> durations(names.size());
  std::vector<bool> timed(names.size(), false);
  std::vector<double> known;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto found = timings.milliseconds.find(names[i]);
    if (found == timings.milliseconds.end()) continue;
    durations[i] = found->second;
    timed[i] = true;
    known.push_back(found->second);
  }
  shares.timed = known.size();
  const double untimed = median(std::move(known));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!timed[i]) durations[i] = untimed;
  }

  std::vector<std::size_t> longest_first(names.size());
  std::iota(longest_first.begin(), longest_first.end(), std::size_t{0});
  std::sort(longest_first.begin(), longest_first.end(), [&](std::size_t a, std::size_t b) {
    if (durations[a] != durations[b]) return durations[a] > durations[b];
    return names[a] < names[b];
  });

  // Shards past the number of cases would get none: each case finds an empty shard of a lower
  // index first. So a total of millions costs no more than one shard per case.
  const std::uint64_t used = std::min<std::uint64_t>(total, names.size());
  std::priority_queue<Load, std::vector<Load>, std::greater<>> loads;
  for (std::uint64_t index = 0; index < used; ++index) loads.push(Load{0, 0, index});
  for (const std::size_t i : longest_first) {
    Load least = loads.top();
    loads.pop();
    shares.shard_of[i] = least.index;
    least.time += durations[i];
    ++least.cases;
    loads.push(least);
  }
  return shares;
}

}  // namespace runner
