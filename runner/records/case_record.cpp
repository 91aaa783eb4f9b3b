/*
 * Maps case results to the outcomes a record keeps, and those outcomes to and from the words of a
 * record file. The two word functions share one table, the switch in `outcome_word`, which
 * `outcome_of_word` searches backwards.
 */
#include "runner/records/case_record.hpp"

#include <variant>

namespace runner {

std::string_view outcome_word(RecordedOutcome outcome) {
  switch (outcome) {
    case RecordedOutcome::Passed:
      return "passed";
    case RecordedOutcome::Failed:
      return "failed";
    case RecordedOutcome::Ignored:
      return "ignored";
    case RecordedOutcome::TimedOut:
      return "timed-out";
    case RecordedOutcome::Interrupted:
      return "interrupted";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new enumerator is left out.
  return "failed";
}

std::optional<RecordedOutcome> outcome_of_word(std::string_view word) {
  // A new enumerator must join this list too, or its word could be written but not read back.
  for (const RecordedOutcome outcome :
       {RecordedOutcome::Passed, RecordedOutcome::Failed, RecordedOutcome::Ignored,
        RecordedOutcome::TimedOut, RecordedOutcome::Interrupted}) {
    if (outcome_word(outcome) == word) return outcome;
  }
  return std::nullopt;
}

bool needs_rerun(RecordedOutcome outcome) {
  switch (outcome) {
    case RecordedOutcome::Passed:
    case RecordedOutcome::Ignored:
      return false;
    case RecordedOutcome::Failed:
    case RecordedOutcome::TimedOut:
    case RecordedOutcome::Interrupted:
      return true;
  }
  return true;
}

RecordedOutcome recorded_outcome(const CaseResult& result, bool given_up) {
  // Tested before the result, so an interrupted case is Interrupted whatever its result holds.
  if (given_up) return RecordedOutcome::Interrupted;
  return std::visit(
      [](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        // A measured benchmark ran to its end: it passed.
        if constexpr (std::is_same_v<Kind, result::Ok> || std::is_same_v<Kind, result::Bench>) {
          return RecordedOutcome::Passed;
        } else if constexpr (result::AnyFailed<Kind>) {
          return RecordedOutcome::Failed;
        } else if constexpr (std::is_same_v<Kind, result::Ignored>) {
          return RecordedOutcome::Ignored;
        } else {
          // A new alternative in the result variant stops the build here instead of being recorded
          // as a timeout.
          static_assert(std::is_same_v<Kind, result::TimedOut>);
          return RecordedOutcome::TimedOut;
        }
      },
      result);
}

}  // namespace runner
