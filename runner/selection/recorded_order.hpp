#pragma once

#include <vector>

#include "runner/core/case_descriptor.hpp"
#include "runner/core/records.hpp"
#include "runner/records/record_book.hpp"
#include "runner/selection/selection.hpp"

// What the records of earlier runs change in a run's plan: which cases a rerun takes, and the
// order the cases start in.

namespace runner {

/// The cases of `selected` whose latest record in `history` failed, timed out or was cut short
/// by an interrupt, in their order; a case without a record is left out.
std::vector<TestCase> failed_in_records(std::vector<TestCase> selected, const RecordBook& history);

/// Reorders `queue` as `order` asks, each group or tie keeping its usual order: the cases whose
/// latest record failed first, or the longest first by their latest durations (a case without a
/// record counts as the median of those with one).
void order_by_records(std::vector<QueuedCase>& queue, RecordedOrder order,
                      const RecordBook& history);

}  // namespace runner
