#pragma once

// Suite-specific test support: the suite's settings of the calling thread (and of the runs it
// starts) for the length of a test, as the settings read at the start of a run would give them.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/execution/run_context.hpp"
#include "suite/settings/suite_settings.hpp"
#include "suite/tool_runs/tool_run.hpp"

namespace runner::test_support {

/// Makes `settings` the suite's settings of this thread, and of the runs and helper threads it
/// starts, for the lifetime of the object; then the settings before are back.
class ScopedSuiteSettings {
 public:
  explicit ScopedSuiteSettings(suite::SuiteSettings settings)
      : scope_(suite::as_run_context(std::move(settings))) {}

 private:
  runner::RunContextScope scope_;
};

/// The suite's default settings with the homes made in `dir`, as a TMPDIR read at the start of a
/// run would give.
inline suite::SuiteSettings homes_in(const std::filesystem::path& dir) {
  suite::SuiteSettings settings;
  settings.temp_dir = dir;
  return settings;
}

/// `settings` with the tools starting from this process's environment (or the one the settings
/// already give) and `name`=`value`, as if it had been set when the run started.
inline suite::SuiteSettings with_tool_variable(suite::SuiteSettings settings,
                                               const std::string& name, const std::string& value) {
  std::vector<std::string> entries =
      settings.tool_environment.value_or(runner::process_environment_entries());
  std::erase_if(entries,
                [&name](const std::string& entry) { return entry.starts_with(name + "="); });
  entries.push_back(name + "=" + value);
  settings.tool_environment = std::move(entries);
  return settings;
}

/// The suite's settings naming `tool` as the tool under test (none: the default tool), as a
/// TARV_BINARY read at the start of a run would; the settings before are back when it ends.
class ScopedTool {
 public:
  explicit ScopedTool(std::optional<std::filesystem::path> tool)
      : scope_(with_tool(suite::suite_settings(), std::move(tool))) {}

 private:
  static suite::SuiteSettings with_tool(suite::SuiteSettings settings,
                                        std::optional<std::filesystem::path> tool) {
    settings.tool = std::move(tool);
    return settings;
  }

  ScopedSuiteSettings scope_;
};

}  // namespace runner::test_support
