#pragma once

#include <optional>
#include <variant>

#include "runner/core/environment.hpp"
#include "runner/core/records.hpp"
#include "runner/core/setting_error.hpp"

namespace runner {

/// The durations of the timings file TARV_TEST_TIMINGS names, read through `env`: none when the
/// variable is unset, else the file's durations, or the refusal of an empty value or of a file
/// that cannot be read or is not a timings file (`read_timings_file`), naming the variable.
std::variant<std::optional<CaseTimings>, SettingError> read_timings_setting(const EnvLookup& env);

}  // namespace runner
