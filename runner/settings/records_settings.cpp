#include "runner/settings/records_settings.hpp"

#include <optional>
#include <string>

#include "runner/core/variable_names.hpp"

namespace runner {
namespace {

std::optional<std::string> non_empty(const EnvLookup& env, const char* name) {
  std::optional<std::string> value = env(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

RecordsSettings read_records_settings(const EnvLookup& env) {
  return RecordsSettings{non_empty(env, kRecordsVar), non_empty(env, kUndeclaredOutputsVar),
                         non_empty(env, kWriteTimingsVar)};
}

std::variant<bool, SettingError> read_rerun(const EnvLookup& env) {
  const std::optional<std::string> value = non_empty(env, kRerunVar);
  if (!value) return false;
  if (*value == "failed") return true;
  return SettingError::line(std::string(kRerunVar) + " is `" + *value +
                            "`, should be failed (or unset).");
}

std::variant<RecordedOrder, SettingError> read_recorded_order(const EnvLookup& env) {
  const std::optional<std::string> value = non_empty(env, kOrderVar);
  if (!value) return RecordedOrder::Usual;
  if (*value == "failed-first") return RecordedOrder::FailedFirst;
  if (*value == "slowest-first") return RecordedOrder::SlowestFirst;
  return SettingError::line(std::string(kOrderVar) + " is `" + *value +
                            "`, should be one of failed-first, slowest-first.");
}

}  // namespace runner
