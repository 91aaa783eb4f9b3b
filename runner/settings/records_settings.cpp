/*
 * Turns environment variables into record-keeping settings and into choices about which cases run
 * and in what order. Lookups go through one helper that treats an empty value as unset, so both
 * fall back to the same default. Two small readers each return a value or a refusal, and the last
 * function unpacks them in turn and stops at the first refusal.
 */
#include "runner/settings/records_settings.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "runner/core/variable_names.hpp"

namespace runner {
namespace {

std::optional<std::string> non_empty(const EnvLookup& env, const char* name) {
  std::optional<std::string> value = env(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::variant<bool, SettingError> read_rerun(const EnvLookup& env) {
  const std::optional<std::string> value = non_empty(env, kRerunVar);
  if (!value) return false;
  if (*value == "failed") return true;
  return SettingError::line(std::string(kRerunVar) + " is `" + *value +
                            "`, should be failed (or unset).");
}

// These spellings serve both to match the variable and to name the order in the shuffle conflict;
// the refusal in read_recorded_order writes them out again, so change them together.
constexpr const char* kFailedFirst = "failed-first";
constexpr const char* kSlowestFirst = "slowest-first";

std::variant<RecordedOrder, SettingError> read_recorded_order(const EnvLookup& env) {
  const std::optional<std::string> value = non_empty(env, kOrderVar);
  if (!value) return RecordedOrder::Usual;
  if (*value == kFailedFirst) return RecordedOrder::FailedFirst;
  if (*value == kSlowestFirst) return RecordedOrder::SlowestFirst;
  return SettingError::line(std::string(kOrderVar) + " is `" + *value +
                            "`, should be one of failed-first, slowest-first.");
}

}  // namespace

RecordsSettings read_records_settings(const EnvLookup& env) {
  return RecordsSettings{non_empty(env, kRecordsVar), non_empty(env, kUndeclaredOutputsVar),
                         non_empty(env, kWriteTimingsVar)};
}

std::optional<SettingError> read_records_use(RunOptions& options, const EnvLookup& env,
                                             const std::optional<std::string>& shuffled_by) {
  std::variant<bool, SettingError> rerun = read_rerun(env);
  if (auto* refused = std::get_if<SettingError>(&rerun)) return std::move(*refused);
  // Stored before the order is checked, so on a later refusal the options are already partly
  // updated and the caller must not run with them.
  options.rerun_failed = std::get<bool>(rerun);
  std::variant<RecordedOrder, SettingError> order = read_recorded_order(env);
  if (auto* refused = std::get_if<SettingError>(&order)) return std::move(*refused);
  options.recorded_order = std::get<RecordedOrder>(order);
  // Only a recorded order conflicts with shuffling; rerunning failed cases in a shuffled run is
  // accepted.
  if (options.recorded_order == RecordedOrder::Usual || !shuffled_by) return std::nullopt;
  // Usual has already returned, so two outcomes remain: slowest-first with --shuffle is refused as
  // "=slowest-first cannot be combined with --shuffle".
  const char* given =
      options.recorded_order == RecordedOrder::FailedFirst ? kFailedFirst : kSlowestFirst;
  return SettingError::line(std::string(kOrderVar) + "=" + given + " cannot be combined with " +
                            *shuffled_by + ": a shuffled run takes the shuffle's order.");
}

}  // namespace runner
