#pragma once

#include <optional>
#include <string>

#include "runner/core/environment.hpp"
#include "runner/core/records.hpp"
#include "runner/core/setting_error.hpp"
#include "runner/records/records_place.hpp"

// The variables that keep the records of runs and use them. An empty value counts as unset, as
// a CI template that passes an empty input means.

namespace runner {

/// Where the records go and the timings file to write, as `env` names them.
RecordsSettings read_records_settings(const EnvLookup& env);

/// Takes into `options` whether a run reruns only what failed (TARV_TEST_RERUN=failed) and the
/// order TARV_TEST_ORDER asks for (failed-first, slowest-first); the refusal of another value,
/// or of an order in a run that `shuffled_by` names a shuffle of.
std::optional<SettingError> read_records_use(RunOptions& options, const EnvLookup& env,
                                             const std::optional<std::string>& shuffled_by);

}  // namespace runner
