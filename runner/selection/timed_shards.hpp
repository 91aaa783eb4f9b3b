#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "runner/core/records.hpp"

namespace runner {

/// How the shards of a run share its selected cases by the time each takes.
struct TimedShares {
  /// The shard of each case, in the order the names were given.
  std::vector<std::uint64_t> shard_of;
  /// How many of the names the timings give a duration for.
  std::size_t timed = 0;
};

/// Shares `names` (distinct, in any order) among `total` shards by the durations `timings`
/// gives: longest first (ties by name in byte order), each to the shard with the least time so
/// far (ties to the one with the fewest cases, then to the lowest index). A name the timings do
/// not give counts as the median of those they give for `names`; when they give none, every case
/// counts the same, which deals the cases out in name order as the stride does. Depends on
/// nothing but the names as a set, the timings and `total`, so every shard of a run computes the
/// same split.
TimedShares share_by_time(std::span<const std::string_view> names, const CaseTimings& timings,
                          std::uint64_t total);

}  // namespace runner
