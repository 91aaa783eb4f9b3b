#pragma once

#include <optional>
#include <string>
#include <variant>

#include "runner/core/environment.hpp"
#include "runner/core/records.hpp"
#include "runner/core/setting_error.hpp"

namespace runner {

/// The shard a run takes, read through `env` from TEST_TOTAL_SHARDS and TEST_SHARD_INDEX (with
/// TEST_SHARD_STATUS_FILE when both are set): none when neither is set, else the refusal of a
/// value that cannot be used (only one of the two set, a total that is not a positive number,
/// an index that is not a number below the total).
std::variant<std::optional<Shard>, SettingError> read_shard(const EnvLookup& env);

}  // namespace runner
