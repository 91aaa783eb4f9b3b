/*
 * Uses earlier runs' records to pick the cases a rerun takes and to reorder a queue. Both public
 * functions look each case up by name in the record book and go by its latest record alone.
 * Reordering happens in place and moves whole queued cases, so each keeps the number it already
 * had.
 */
#include "runner/selection/recorded_order.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace runner {
namespace {

// A case without a record counts as not failed, so under FailedFirst it lands in the second group.
bool failed_last_time(const TestCase& test_case, const RecordBook& history) {
  const std::optional<RecordFields> latest = history.latest(test_case.descriptor.name);
  return latest && needs_rerun(latest->outcome);
}

// Each queued case's latest duration, a case without one given the median of the others (the
// lower middle one of an even count); all zero when no case has a record.
std::vector<Duration> durations_of(const std::vector<QueuedCase>& queue,
                                   const RecordBook& history) {
  std::vector<std::optional<Duration>> known;
  std::vector<Duration> recorded;
  for (const QueuedCase& queued : queue) {
    const std::optional<RecordFields> latest = history.latest(queued.test_case.descriptor.name);
    known.push_back(latest ? std::optional(latest->duration) : std::nullopt);
    if (latest) recorded.push_back(latest->duration);
  }
  Duration median{};
  if (!recorded.empty()) {
    // Subtracting one before halving gives the lower middle: 10, 20, 30 and 40 give index 1, so
    // 20. `nth_element` shuffles `recorded`, which is why `known` holds the durations separately
    // in queue order.
    const auto middle = recorded.begin() + static_cast<std::ptrdiff_t>((recorded.size() - 1) / 2);
    std::nth_element(recorded.begin(), middle, recorded.end());
    median = *middle;
  }
  std::vector<Duration> durations;
  for (const std::optional<Duration>& duration : known)
    durations.push_back(duration.value_or(median));
  return durations;
}

void slowest_first(std::vector<QueuedCase>& queue, const RecordBook& history) {
  // Durations are read before any case moves, because `order` indexes both them and the queue by
  // original position. Durations 5, 9, 5 give the order 1, 0, 2, and the equal pair keeps its
  // order.
  const std::vector<Duration> durations = durations_of(queue, history);
  std::vector<std::size_t> order(queue.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
    return durations[left] > durations[right];
  });
  std::vector<QueuedCase> sorted;
  sorted.reserve(queue.size());
  for (const std::size_t index : order) sorted.push_back(std::move(queue[index]));
  queue = std::move(sorted);
}

}  // namespace

std::vector<TestCase> failed_in_records(std::vector<TestCase> selected, const RecordBook& history) {
  std::vector<TestCase> failed;
  for (TestCase& test_case : selected) {
    if (failed_last_time(test_case, history)) failed.push_back(std::move(test_case));
  }
  return failed;
}

void order_by_records(std::vector<QueuedCase>& queue, RecordedOrder order,
                      const RecordBook& history) {
  switch (order) {
    case RecordedOrder::Usual:
      return;
    case RecordedOrder::FailedFirst:
      std::stable_partition(queue.begin(), queue.end(), [&](const QueuedCase& queued) {
        return failed_last_time(queued.test_case, history);
      });
      return;
    case RecordedOrder::SlowestFirst:
      slowest_first(queue, history);
      return;
  }
}

}  // namespace runner
