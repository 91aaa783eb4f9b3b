// The transcripts of one directory (BENCH_TRANSCRIPTS) run as the golden suite runs its own:
// found at start, each a case of the runner in an isolated home, with the suite's settings read
// from the environment. The benchmarks point it at generated transcripts, which must not live
// among the project's golden files.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runner/core/environment.hpp"
#include "runner/public/main.hpp"
#include "suite/settings/suite_settings.hpp"
#include "suite/transcripts/transcript_case.hpp"
#include "suite/transcripts/transcript_discovery.hpp"

int main(int argc, char** argv) {
  const char* dir = std::getenv("BENCH_TRANSCRIPTS");
  if (dir == nullptr) {
    std::cerr << "BENCH_TRANSCRIPTS names no directory\n";
    return 2;
  }
  std::variant<suite::TranscriptDiscovery, std::string> found = suite::find_transcripts(dir, dir);
  if (const auto* refusal = std::get_if<std::string>(&found)) {
    std::cerr << *refusal << "\n";
    return 2;
  }
  const suite::TranscriptCases transcripts(std::get<suite::TranscriptDiscovery>(found));
  std::vector<const runner::TestCase*> cases;
  for (const runner::TestCase& one : transcripts.cases()) cases.push_back(&one);
  runner::SuiteHooks hooks;
  hooks.before_run = [](const runner::EnvLookup& env) -> runner::RunPreparation {
    std::variant<suite::SuiteSettings, std::string> read = suite::read_suite_settings(env);
    if (auto* refused = std::get_if<std::string>(&read)) return {std::move(*refused), nullptr};
    auto& settings = std::get<suite::SuiteSettings>(read);
    settings.tool_environment = runner::process_environment_entries();
    return {std::nullopt, suite::as_run_context(std::move(settings))};
  };
  return runner::test_main(argc, argv, cases, hooks);
}
