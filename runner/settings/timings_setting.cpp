#include "runner/settings/timings_setting.hpp"

#include <string>
#include <utility>

#include "runner/core/variable_names.hpp"
#include "runner/records/timings_reader.hpp"

namespace runner {

std::variant<std::optional<CaseTimings>, SettingError> read_timings_setting(const EnvLookup& env) {
  const std::optional<std::string> path = env(kTimingsVar);
  if (!path) return std::optional<CaseTimings>();
  // An empty value is a CI variable that was meant to be set; running on without the balance
  // would hide it until the slowest shard is noticed.
  if (path->empty()) {
    return SettingError::line(std::string(kTimingsVar) + " is empty, should name a timings file.");
  }
  std::variant<CaseTimings, std::string> read = read_timings_file(*path);
  if (auto* refused = std::get_if<std::string>(&read)) {
    return SettingError::line(std::string(kTimingsVar) + ": " + *refused);
  }
  return std::optional<CaseTimings>(std::move(std::get<CaseTimings>(read)));
}

}  // namespace runner
