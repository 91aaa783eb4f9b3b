/*
 * Connects the golden suite to the test runner. suite_main passes prepare_run as the hook before
 * the run; it reads the settings, stores them for the cases and then warns about a tool that can't
 * be started.
 */
#include "tests/golden_tarv/suite_entry.hpp"

#include <iostream>
#include <optional>
#include <string>
#include <variant>

#include "runner/engine/entry.hpp"
#include "tests/golden_tarv/suite_settings.hpp"
#include "tests/golden_tarv/tool_availability.hpp"

namespace suite {
namespace {

std::optional<std::string> prepare_run() {
  const runner::EnvLookup env = runner::process_environment();
  std::variant<SuiteSettings, std::string> settings = read_suite_settings(env);
  // A returned text refuses the run, so bad settings are never stored; nullopt lets it go on.
  if (auto* refused = std::get_if<std::string>(&settings)) return std::move(*refused);
  set_suite_settings(std::get<SuiteSettings>(settings));
  // Said once, before any case fails to start it, so a mistyped path is obvious.
  if (const std::optional<std::string> warning = unrunnable_tool_warning(env))
    std::cerr << *warning;
  return std::nullopt;
}

}  // namespace

int suite_main(int argc, char** argv, std::span<const runner::TestCase* const> registry) {
  runner::SuiteHooks hooks;
  hooks.before_run = prepare_run;
  return runner::test_main(argc, argv, registry, hooks);
}

}  // namespace suite
