#pragma once

// Suite-specific test support: the suite's process-wide settings set for the length of a test,
// as the settings read at the start of a run would set them.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "suite/settings/suite_settings.hpp"
#include "suite/tool_runs/tool_run.hpp"

namespace runner::test_support {

/// Makes `settings` the suite's settings of this process for the lifetime of the object, then
/// puts the defaults back.
class ScopedSuiteSettings {
 public:
  explicit ScopedSuiteSettings(const suite::SuiteSettings& settings) {
    suite::set_suite_settings(settings);
  }
  ScopedSuiteSettings(const ScopedSuiteSettings&) = delete;
  ScopedSuiteSettings& operator=(const ScopedSuiteSettings&) = delete;
  ~ScopedSuiteSettings() { suite::set_suite_settings(suite::SuiteSettings{}); }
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
      : previous_(suite::suite_settings()) {
    suite::SuiteSettings settings = previous_;
    settings.tool = std::move(tool);
    suite::set_suite_settings(settings);
  }
  ScopedTool(const ScopedTool&) = delete;
  ScopedTool& operator=(const ScopedTool&) = delete;
  ~ScopedTool() { suite::set_suite_settings(previous_); }

 private:
  suite::SuiteSettings previous_;
};

}  // namespace runner::test_support
