/*
 * Checks how a finished case is judged and folded into a RunSummary. One table gives each result
 * kind its verdict, word, counter and list, and the tests loop over it, building outcomes with
 * outcome_of and passing them to count_outcome. Through counter_of and list_of they also look at
 * the counters and lists that must not change. The remaining tests cover dropping passed cases,
 * arrival order and the note added to captured output.
 */
#include "runner/core/case_result.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace runner {
namespace {

using std::chrono::milliseconds;

// These enumerators name fields of RunSummary as plain data, so a table row can say where a case
// belongs and a loop can visit the other places too.
enum class Counter { Passed, Failed, Ignored, Measured };
enum class Kept { Successes, Failures, IgnoredList, TimeFailures, Nowhere };

constexpr Counter kCounters[] = {Counter::Passed, Counter::Failed, Counter::Ignored,
                                 Counter::Measured};
// Nowhere is left out because list_of returns null for it and the loop over these lists
// dereferences the result.
constexpr Kept kLists[] = {Kept::Successes, Kept::Failures, Kept::IgnoredList, Kept::TimeFailures};

std::uint64_t counter_of(const RunSummary& summary, Counter counter) {
  switch (counter) {
    case Counter::Passed:
      return summary.passed;
    case Counter::Failed:
      return summary.failed;
    case Counter::Ignored:
      return summary.ignored;
    case Counter::Measured:
      return summary.measured;
  }
  return 0;
}

// The pointer refers into `summary` and must not outlive it. It is null for Nowhere, so a caller
// that passes that value has to check.
const std::vector<ReportedCase>* list_of(const RunSummary& summary, Kept kept) {
  switch (kept) {
    case Kept::Successes:
      return &summary.successes;
    case Kept::Failures:
      return &summary.failures;
    case Kept::IgnoredList:
      return &summary.ignored_list;
    case Kept::TimeFailures:
      return &summary.time_failures;
    case Kept::Nowhere:
      break;
  }
  return nullptr;
}

CaseOutcome outcome_of(std::string name, CaseResult result, std::string captured) {
  CaseOutcome outcome;
  outcome.id = 4;
  outcome.descriptor.name = std::move(name);
  outcome.result = std::move(result);
  outcome.duration = milliseconds(12);
  outcome.captured = std::move(captured);
  return outcome;
}

struct KindRow {
  const char* label;
  CaseResult result;
  bool failure;
  std::string_view word;
  Counter counter;
  Kept kept;
  /// What the list keeps of the captured bytes "out\n".
  std::string kept_captured;
};

// Built once, on the first call. Three kinds share the word "failed" and the Failed counter, but a
// timed out case goes to a list of its own, and a message is kept as a note after the captured
// bytes.
const std::vector<KindRow>& kind_rows() {
  static const std::vector<KindRow> rows = {
      {"ok", result::Ok{}, false, "ok", Counter::Passed, Kept::Successes, "out\n"},
      {"failed", result::Failed{}, true, "failed", Counter::Failed, Kept::Failures, "out\n"},
      {"failed with message", result::FailedWithMessage{"left != right"}, true, "failed",
       Counter::Failed, Kept::Failures, "out\nnote: left != right"},
      {"ignored", result::Ignored{}, false, "ignored", Counter::Ignored, Kept::IgnoredList,
       "out\n"},
      {"bench", result::Bench{1500, 20, 3000, 8}, false, "bench", Counter::Measured, Kept::Nowhere,
       ""},
      {"timed out", result::TimedOut{}, true, "failed", Counter::Failed, Kept::TimeFailures,
       "out\n"},
  };
  return rows;
}

TEST(CaseResult, EveryKindHasItsFailureVerdictAndWord) {
  for (const KindRow& row : kind_rows()) {
    EXPECT_EQ(is_failure(row.result), row.failure) << row.label;
    EXPECT_EQ(result_word(row.result), row.word) << row.label;
  }
}

TEST(CaseResult, CountingRaisesOneCounterAndKeepsTheCaseInOneList) {
  for (const KindRow& row : kind_rows()) {
    RunSummary summary;
    // Values other than zero make a stray reset or increment visible: 6 and 2 must still be there
    // after counting.
    summary.total = 6;
    summary.filtered_out = 2;
    count_outcome(summary, outcome_of("golden_x", row.result, "out\n"));
    for (const Counter counter : kCounters) {
      // Each row starts from a new summary, so the matching counter must be exactly 1 and the
      // others 0.
      EXPECT_EQ(counter_of(summary, counter), counter == row.counter ? 1U : 0U) << row.label;
    }
    for (const Kept kept : kLists) {
      const std::vector<ReportedCase>& list = *list_of(summary, kept);
      // For a bench result `kept` is Nowhere, which equals none of the lists, so all four are
      // checked to be empty.
      if (kept != row.kept) {
        EXPECT_TRUE(list.empty()) << row.label;
        continue;
      }
      ASSERT_EQ(list.size(), 1U) << row.label;
      EXPECT_EQ(list[0].descriptor.name, "golden_x") << row.label;
      EXPECT_EQ(list[0].captured, row.kept_captured) << row.label;
    }
    EXPECT_EQ(summary.total, 6U) << row.label;
    EXPECT_EQ(summary.filtered_out, 2U) << row.label;
    // The outcome carries a duration of 12 ms, yet counting it must not set the elapsed time of
    // the run.
    EXPECT_FALSE(summary.elapsed.has_value()) << row.label;
  }
}

// A run that does not show the output of passing cases counts them and keeps none.
TEST(CaseResult, PassingCasesAreCountedButNotKeptUnlessTheSummaryKeepsThem) {
  RunSummary summary;
  // The switch affects passed cases only: golden_a is counted and dropped, while the failed
  // golden_b is still kept.
  summary.keeps_successes = false;
  count_outcome(summary, outcome_of("golden_a", result::Ok{}, "out\n"));
  count_outcome(summary, outcome_of("golden_b", result::Failed{}, "out\n"));
  EXPECT_EQ(summary.passed, 1U);
  EXPECT_TRUE(summary.successes.empty());
  ASSERT_EQ(summary.failures.size(), 1U);
  EXPECT_EQ(summary.failures[0].descriptor.name, "golden_b");
}

TEST(CaseResult, CountedCasesAccumulateInArrivalOrderEachWithItsOwnNote) {
  RunSummary summary;
  // The names arrive as b, a, c, so a list sorted by name would not pass the checks below.
  count_outcome(summary, outcome_of("golden_b", result::FailedWithMessage{"boom"}, "x"));
  count_outcome(summary, outcome_of("golden_a", result::Failed{}, ""));
  count_outcome(summary, outcome_of("golden_c", result::FailedWithMessage{"bad\n"}, ""));
  count_outcome(summary, outcome_of("golden_d", result::Ok{}, ""));
  count_outcome(summary, outcome_of("golden_e", result::Bench{}, "ignored bytes"));
  EXPECT_EQ(summary.failed, 3U);
  EXPECT_EQ(summary.passed, 1U);
  EXPECT_EQ(summary.measured, 1U);
  ASSERT_EQ(summary.failures.size(), 3U);
  // The note follows the captured bytes as they are, with no line break put between.
  EXPECT_EQ(summary.failures[0].descriptor.name, "golden_b");
  EXPECT_EQ(summary.failures[0].captured, "xnote: boom");
  EXPECT_EQ(summary.failures[1].descriptor.name, "golden_a");
  EXPECT_EQ(summary.failures[1].captured, "");
  EXPECT_EQ(summary.failures[2].descriptor.name, "golden_c");
  // The message keeps its own line break and gets no second one; "boom" above, which has none,
  // gets none added.
  EXPECT_EQ(summary.failures[2].captured, "note: bad\n");
  ASSERT_EQ(summary.successes.size(), 1U);
  EXPECT_EQ(summary.successes[0].descriptor.name, "golden_d");
}

}  // namespace
}  // namespace runner
