#pragma once

// The entry point of a test executable: `runner::test_main(argc, argv, cases)` lists or runs
// the cases as the command line says, and `runner::SuiteHooks` adds a suite's own steps (and the
// JUnit class of its top-level cases) to it.
//
// Only the headers this includes are installed; the rest of the runner is its own business.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "runner/core/case_descriptor.hpp"
#include "runner/core/environment.hpp"
#include "runner/core/run_outcome.hpp"

namespace runner {

/// What a suite's preparation of a run answers.
struct RunPreparation {
  /// The message of a setting the suite refuses, which ends the process with "error: <message>"
  /// on standard error and status 101 before the run starts.
  std::optional<std::string> refusal;
  /// What the run's cases share for the length of the run (the suite's settings, say): the
  /// runner hands it to every case thread and to the helper threads a case starts, where
  /// `current_run_context()` reads it. Null: the context of the thread that starts the run.
  std::shared_ptr<const void> context;
};

/// What a suite adds to the process start-up.
struct SuiteHooks {
  /// Called once when the command line asks for a run (not help or a listing), before any
  /// report output, with the run's environment (values as they are, valid UTF-8 or not), from
  /// which a suite reads its own settings.
  std::function<RunPreparation(const EnvLookup& env)> before_run;
  /// Called once when such a run has written its report's end, before the process exits, with
  /// how the run went.
  std::function<void(const RunOutcome& run)> after_run;
  /// The JUnit class of the unit cases whose names hold no "::", which sit at the top level of
  /// the program; empty gives the file name of the program's path (its first argument).
  std::string junit_top_level_class;
};

/// The context of the run this thread works for, as the suite's `before_run` made it; null
/// outside of a run, or when the suite made none.
const void* current_run_context() noexcept;

/// The process start-up of a test executable: names the main thread "main", arms stack-overflow
/// detection, parses the command line and lists or runs `registry`. Returns the exit status
/// (0 or 101) for `main` to return, or ends the process itself as the run's end says.
int test_main(int argc, char** argv, std::span<const TestCase* const> registry,
              const SuiteHooks& hooks = {});

}  // namespace runner
