#pragma once

#include <cstdint>

#include "runner/core/process_end.hpp"

namespace runner {

/// What a console run leaves behind.
struct RunOutcome {
  /// How the process ends after the run: with status 0 when every case passed, else 101; past
  /// the static destructors when case threads were left running (fail-fast, an interrupt).
  ProcessEnd end;
  /// Selected cases that were never reported: not started, or given up, after fail-fast or an
  /// interrupt.
  std::uint64_t unreported = 0;
  /// Every case given to the run was selected (no filter, shard or ignored case left out), ran to
  /// its end and passed, and nothing interrupted the run.
  bool every_case_passed = false;
};

}  // namespace runner
