/*
 * Turns one case's result into what the run needs: whether it fails, its word for machine-read
 * output, and its place in the summary. Each of the three functions that take a result visits the
 * same variant without a catch-all arm, so an alternative that no arm accepts does not compile.
 * Outcomes are counted into the summary one at a time, and the run's verdict is then read from its
 * counters alone.
 */
#include "runner/core/case_result.hpp"

#include <utility>
#include <variant>

#include "runner/core/overloaded.hpp"

namespace runner {

bool is_failure(const CaseResult& result) {
  return std::visit(Overloaded{
                        [](const result::Ok&) { return false; },
                        [](const result::AnyFailed auto&) { return true; },
                        [](const result::Ignored&) { return false; },
                        [](const result::Bench&) { return false; },
                        [](const result::TimedOut&) { return true; },
                    },
                    result);
}

std::string_view result_word(const CaseResult& result) {
  return std::visit(Overloaded{
                        [](const result::Ok&) { return std::string_view("ok"); },
                        [](const result::AnyFailed auto&) { return std::string_view("failed"); },
                        [](const result::Ignored&) { return std::string_view("ignored"); },
                        [](const result::Bench&) { return std::string_view("bench"); },
                        [](const result::TimedOut&) { return std::string_view("failed"); },
                    },
                    result);
}

void count_outcome(RunSummary& summary, CaseOutcome&& outcome) {
  // Only the descriptor and the captured bytes are moved out here; the result stays in place for
  // the visit below.
  ReportedCase reported{std::move(outcome.descriptor), std::move(outcome.captured)};
  std::visit(Overloaded{
                 [&](const result::Ok&) {
                   ++summary.passed;
                   // When successes are not kept, the captured bytes are freed with `reported` on
                   // return.
                   if (summary.keeps_successes) summary.successes.push_back(std::move(reported));
                 },
                 [&](const result::Failed&) {
                   ++summary.failed;
                   summary.failures.push_back(std::move(reported));
                 },
                 [&](const result::FailedWithMessage& failed) {
                   ++summary.failed;
                   // Appended without a separator, before the move below: captured "x\n" with
                   // message "boom" becomes "x\nnote: boom".
                   reported.captured += "note: " + failed.message;
                   summary.failures.push_back(std::move(reported));
                 },
                 [&](const result::Ignored&) {
                   ++summary.ignored;
                   summary.ignored_list.push_back(std::move(reported));
                 },
                 [&](const result::Bench&) { ++summary.measured; },
                 [&](const result::TimedOut&) {
                   // Shares the failure counter but not the list, so `failed` can exceed the size
                   // of `failures`.
                   ++summary.failed;
                   summary.time_failures.push_back(std::move(reported));
                 },
             },
             outcome.result);
}

bool run_succeeded(const RunSummary& summary) {
  // A run that counted no cases at all succeeds too, unless it was interrupted.
  return summary.failed == 0 && summary.interrupted_by == 0;
}

}  // namespace runner
