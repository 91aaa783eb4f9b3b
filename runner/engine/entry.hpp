#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runner/core/case_descriptor.hpp"
#include "runner/core/process_end.hpp"
#include "runner/engine/engine.hpp"
#include "runner/engine/settings.hpp"

namespace runner {

/// Where the entry writes its error lines: the process's standard error, or a test's text.
using ErrorOutput = std::function<void(std::string_view line)>;

/// What a suite adds to the process start-up.
struct SuiteHooks {
  /// Called once when the command line asks for a run (not help or a listing), before any
  /// report output; answers the message of a setting it refuses, which ends the process with
  /// "error: <message>" on standard error and status 101.
  std::function<std::optional<std::string>()> before_run;
  /// Called once when such a run has written its report's end, before the process exits, with
  /// how the run went.
  std::function<void(const RunOutcome& run)> after_run;
  /// The JUnit class of the unit cases whose names hold no "::", which sit at the top level of
  /// the program; empty gives the file name of the program's path (its first argument).
  std::string junit_top_level_class;
};

/// Refuses `cases` when two share a name; otherwise tells a refused setting, or lists or runs
/// with the settings `read`.
/// Writes the error lines of a refusal, a rejected command line, I/O errors and an interrupt to
/// `errors` and answers how the process is to end. The file that TEST_PREMATURE_EXIT_FILE names
/// exists from the start of the listing or run until this returns or unwinds, and is left when
/// the process is to end by a signal, as a killed one leaves it.
ProcessEnd run_with_settings(const SettingsRead& read, std::span<const TestCase* const> cases,
                             const EngineSeams& seams, const ErrorOutput& errors,
                             const SuiteHooks& hooks = {});

/// `run_with_settings` with the settings read from `arguments` and the seams' environment.
ProcessEnd run_from_command_line(std::span<const std::string> arguments,
                                 std::span<const TestCase* const> cases, const EngineSeams& seams,
                                 const ErrorOutput& errors, const SuiteHooks& hooks = {});

/// The process start-up of a test executable: names the main thread "main", arms stack-overflow
/// detection, parses the command line and lists or runs `registry`. Returns the exit status
/// (0 or 101) for `main` to return, or ends the process itself as the run's end says
/// (process_end.hpp).
int test_main(int argc, char** argv, std::span<const TestCase* const> registry,
              const SuiteHooks& hooks = {});

}  // namespace runner
