#pragma once

#include <string_view>

#include "runner/core/records.hpp"

namespace runner {

/// Whether the result fails the run: a failure with or without a message, or a time limit
/// exceeded.
bool is_failure(const CaseResult& result);

/// The lowercase word of the result's kind that the machine-read outputs share: "ok",
/// "failed" (a time limit exceeded included), "ignored" or "bench".
std::string_view result_word(const CaseResult& result);

/// Counts `outcome` into `summary`: its counter, and the list that keeps it with its captured
/// bytes (a failure's message is appended to them as "note: <message>"; benchmarks are only
/// counted).
void count_outcome(RunSummary& summary, CaseOutcome&& outcome);

/// Whether the run as `summary` tells it succeeded: no case failed and nothing interrupted it.
bool run_succeeded(const RunSummary& summary);

}  // namespace runner
