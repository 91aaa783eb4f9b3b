/*
 * Decides from a pair of environment variables whether this process runs a shard, and validates
 * them before building one. Presence is settled first, then the total, then the index, because the
 * index is judged against a total already known to be valid.
 */
#include "runner/settings/shard_setting.hpp"

#include "runner/core/number_parsing.hpp"
#include "runner/core/variable_names.hpp"

namespace runner {

std::variant<std::optional<Shard>, SettingError> read_shard(const EnvLookup& env) {
  const std::optional<std::string> total = env(kTotalShardsVar);
  const std::optional<std::string> index = env(kShardIndexVar);
  if (!total && !index) return std::optional<Shard>();
  // One without the other is a broken set-up rather than an unsharded run: each process would
  // run every case and the shards would overlap.
  if (!total || !index) {
    // With only the index set, the message says the index variable is set but the total is not.
    const char* given = total ? kTotalShardsVar : kShardIndexVar;
    const char* missing = total ? kShardIndexVar : kTotalShardsVar;
    return SettingError::line(std::string(given) + " is set but " + missing +
                              " is not; set both to run one shard.");
  }
  const ParsedNumber parsed_total = parse_u64(*total);
  // Zero is refused because no index could lie below it.
  if (!parsed_total.value || *parsed_total.value == 0) {
    return SettingError::line(std::string(kTotalShardsVar) + " is `" + *total +
                              "`, should be a positive integer.");
  }
  const ParsedNumber parsed_index = parse_u64(*index);
  // Indices count from zero: a total of 4 accepts 0 to 3 and refuses 4.
  if (!parsed_index.value || *parsed_index.value >= *parsed_total.value) {
    return SettingError::line(std::string(kShardIndexVar) + " is `" + *index +
                              "`, should be a number below " + kTotalShardsVar + " (" +
                              std::to_string(*parsed_total.value) + ").");
  }
  return Shard{*parsed_index.value, *parsed_total.value, env(kShardStatusFileVar)};
}

}  // namespace runner
