#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runner/core/records.hpp"

namespace runner {

/// How a case ended, as a record keeps it: the words a record file holds.
enum class RecordedOutcome { Passed, Failed, Ignored, TimedOut, Interrupted };

/// What a record says of one case, its name aside.
struct RecordFields {
  RecordedOutcome outcome = RecordedOutcome::Passed;
  Duration duration{};
  /// When the case ended, on the wall clock: nanoseconds since 1970.
  std::int64_t ended_at_ns = 0;
  friend bool operator==(const RecordFields&, const RecordFields&) = default;
};

/// One case's record: its name and what became of it.
struct CaseRecord {
  std::string name;
  RecordFields fields;
  friend bool operator==(const CaseRecord&, const CaseRecord&) = default;
};

/// The word a record file writes for `outcome`: passed, failed, ignored, timed-out, interrupted.
std::string_view outcome_word(RecordedOutcome outcome);

/// The outcome a record file's word names; none for any other word.
std::optional<RecordedOutcome> outcome_of_word(std::string_view word);

/// Whether a rerun takes the case again: it failed, timed out or was cut short by an interrupt.
bool needs_rerun(RecordedOutcome outcome);

/// The outcome a record keeps for a case's result; `given_up` for a case an interrupt cut short.
RecordedOutcome recorded_outcome(const CaseResult& result, bool given_up);

}  // namespace runner
