#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "runner/core/case_descriptor.hpp"
#include "runner/core/process_end.hpp"
#include "runner/engine/engine.hpp"
#include "runner/public/main.hpp"
#include "runner/settings/settings.hpp"

// The seams of the process entry that `test_main` (public/main.hpp) goes through, for the
// runner's own tests to run it in-process.

namespace runner {

/// Where the entry writes its error lines: the process's standard error, or a test's text.
using ErrorOutput = std::function<void(std::string_view line)>;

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

}  // namespace runner
