#pragma once

// The entry point of a test executable: `runner::test_main(argc, argv, cases)` lists or runs
// the cases as the command line says, and `runner::SuiteHooks` adds a suite's own steps (and the
// JUnit class of its top-level cases) to it.
//
// Only the headers this includes are installed; the rest of the runner is its own business.

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "runner/core/case_descriptor.hpp"
#include "runner/core/environment.hpp"
#include "runner/core/run_outcome.hpp"

namespace runner {

/// What a suite adds to the process start-up.
struct SuiteHooks {
  /// Called once when the command line asks for a run (not help or a listing), before any
  /// report output, with the run's environment (values as they are, valid UTF-8 or not), from
  /// which a suite reads its own settings; answers the message of a setting it refuses, which
  /// ends the process with "error: <message>" on standard error and status 101.
  std::function<std::optional<std::string>(const EnvLookup& env)> before_run;
  /// Called once when such a run has written its report's end, before the process exits, with
  /// how the run went.
  std::function<void(const RunOutcome& run)> after_run;
  /// The JUnit class of the unit cases whose names hold no "::", which sit at the top level of
  /// the program; empty gives the file name of the program's path (its first argument).
  std::string junit_top_level_class;
};

/// The process start-up of a test executable: names the main thread "main", arms stack-overflow
/// detection, parses the command line and lists or runs `registry`. Returns the exit status
/// (0 or 101) for `main` to return, or ends the process itself as the run's end says.
int test_main(int argc, char** argv, std::span<const TestCase* const> registry,
              const SuiteHooks& hooks = {});

}  // namespace runner
