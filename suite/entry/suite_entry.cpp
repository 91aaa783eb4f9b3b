#include "suite/entry/suite_entry.hpp"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <variant>

#include "runner/core/environment.hpp"
#include "runner/core/exit_status.hpp"
#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/public/main.hpp"
#include "suite/entry/case_list.hpp"
#include "suite/golden_files/golden_dir.hpp"
#include "suite/golden_files/golden_inventory.hpp"
#include "suite/golden_files/golden_updates.hpp"
#include "suite/settings/suite_settings.hpp"
#include "suite/tool_runs/tool_availability.hpp"
#include "suite/tool_runs/tool_run.hpp"
#include "suite/transcripts/transcript_case.hpp"
#include "suite/transcripts/transcript_discovery.hpp"

namespace suite {
namespace {

runner::RunPreparation prepare_run(const runner::EnvLookup& env) {
  std::variant<SuiteSettings, std::string> read = read_suite_settings(env);
  if (auto* refused = std::get_if<std::string>(&read)) return {std::move(*refused), nullptr};
  SuiteSettings& settings = std::get<SuiteSettings>(read);
  settings.tool_environment = runner::process_environment_entries();
  // Said once, before any case fails to start it, so a mistyped path is obvious.
  if (const std::optional<std::string> warning = unrunnable_tool_warning(settings.tool)) {
    std::cerr << *warning;
  }
  return {std::nullopt, as_run_context(std::move(settings))};
}

/// The golden directory as reports name the files in it.
constexpr const char* kShownGoldenDir = "tests/golden/tarv";

/// The option that lists each case with the golden files it reads, and the files none reads.
constexpr std::string_view kListGoldens = "--list-goldens";

// The count goes below everything the cases said of the files they wrote. Only a run that
// stood for every case and passed knows which files no case reads: a case left out or stopped
// early reads less than it would.
void close_run(const runner::RunOutcome& run) {
  const GoldenUpdateLog& log = golden_update_log();
  if (const std::optional<std::string> line = log.closing_line(suite_settings().golden)) {
    std::cerr << *line;
  }
  if (!run.every_case_passed || suite_settings().golden != GoldenMode::Check) return;
  for (const std::string& warning :
       unread_golden_warnings(golden_dir().path(), kShownGoldenDir, golden_reads().files())) {
    std::cerr << warning;
  }
}

/// Prints what `--list-goldens` shows of `cases`; reads the golden directory, runs nothing. A
/// listing that cannot be written says so, as the runner's own listing does.
int list_goldens(std::span<const runner::TestCase* const> cases) {
  std::vector<std::string> names;
  for (const runner::TestCase* one : cases) names.push_back(one->descriptor.name);
  try {
    runner::write_all(STDOUT_FILENO, golden_listing(golden_dir().path(), names),
                      "failed to write the golden listing");
    return runner::kSuccessStatus;
  } catch (const runner::IoError& error) {
    std::cerr << "error: io error when listing golden files: " << error.describe() << "\n";
    return runner::kFailureStatus;
  }
}

int refuse_start(const std::string& message) {
  std::cerr << "error: " << message << "\n";
  return runner::kFailureStatus;
}

}  // namespace

int suite_main(int argc, char** argv, std::span<const runner::TestCase* const> registry) {
  // Found at every start, so that a new transcript needs no rebuild.
  std::variant<TranscriptDiscovery, std::string> found =
      find_transcripts(golden_dir().path(), kShownGoldenDir);
  if (const auto* refusal = std::get_if<std::string>(&found)) return refuse_start(*refusal);
  const TranscriptCases transcripts(std::get<TranscriptDiscovery>(found));
  std::variant<std::vector<const runner::TestCase*>, std::string> cases =
      all_cases(registry, transcripts.cases());
  if (const auto* refusal = std::get_if<std::string>(&cases)) return refuse_start(*refusal);
  const std::vector<const runner::TestCase*>& all =
      std::get<std::vector<const runner::TestCase*>>(cases);
  if (std::find(argv + 1, argv + argc, kListGoldens) != argv + argc) {
    if (argc != 2) return refuse_start(std::string(kListGoldens) + " takes no other argument");
    return list_goldens(all);
  }
  runner::SuiteHooks hooks;
  hooks.before_run = prepare_run;
  hooks.after_run = close_run;
  // The class its reports have always given, under whatever name the executable is started.
  hooks.junit_top_level_class = "golden_tarv";
  return runner::test_main(argc, argv, all, hooks);
}

}  // namespace suite
