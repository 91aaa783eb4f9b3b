#pragma once

#include <variant>

#include "runner/core/environment.hpp"
#include "runner/core/records.hpp"
#include "runner/core/setting_error.hpp"
#include "runner/records/records_place.hpp"

// The variables that keep the records of runs and use them. An empty value counts as unset, as
// a CI template that passes an empty input means.

namespace runner {

/// Where the records go and the timings file to write, as `env` names them.
RecordsSettings read_records_settings(const EnvLookup& env);

/// Whether a run reruns only what failed (TARV_TEST_RERUN=failed); the refusal of another value.
std::variant<bool, SettingError> read_rerun(const EnvLookup& env);

/// The order TARV_TEST_ORDER asks for (failed-first, slowest-first), the usual one when unset;
/// the refusal of another value.
std::variant<RecordedOrder, SettingError> read_recorded_order(const EnvLookup& env);

}  // namespace runner
