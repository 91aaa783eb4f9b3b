#include "suite/entry/suite_entry.hpp"

#include <iostream>
#include <optional>
#include <string>
#include <variant>

#include "runner/engine/entry.hpp"
#include "suite/entry/suite_settings.hpp"
#include "suite/golden_files/golden_updates.hpp"
#include "suite/tool_runs/tool_availability.hpp"
#include "suite/tool_runs/tool_run.hpp"

namespace suite {
namespace {

std::optional<std::string> prepare_run() {
  std::variant<SuiteSettings, std::string> settings =
      read_suite_settings(runner::process_environment_bytes());
  if (auto* refused = std::get_if<std::string>(&settings)) return std::move(*refused);
  std::get<SuiteSettings>(settings).tool_environment = process_environment_entries();
  set_suite_settings(std::get<SuiteSettings>(settings));
  // Said once, before any case fails to start it, so a mistyped path is obvious.
  if (const std::optional<std::string> warning = unrunnable_tool_warning(suite_settings().tool))
    std::cerr << *warning;
  return std::nullopt;
}

// The count goes below everything the cases said of the files they wrote.
void close_run() {
  const GoldenUpdateLog& log = golden_update_log();
  if (const std::optional<std::string> line = log.closing_line(suite_settings().golden)) {
    std::cerr << *line;
  }
}

}  // namespace

int suite_main(int argc, char** argv, std::span<const runner::TestCase* const> registry) {
  runner::SuiteHooks hooks;
  hooks.before_run = prepare_run;
  hooks.after_run = close_run;
  // The class its reports have always given, under whatever name the executable is started.
  hooks.junit_top_level_class = "golden_tarv";
  return runner::test_main(argc, argv, registry, hooks);
}

}  // namespace suite
