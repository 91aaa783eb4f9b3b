#pragma once

#include <optional>
#include <string>
#include <variant>

#include "runner/cli/option_scanner.hpp"
#include "runner/core/environment.hpp"
#include "runner/core/records.hpp"
#include "runner/core/setting_error.hpp"

namespace runner {

/// The options of a run or listing, derived from what the command line gave (`scanned`) and
/// the runner's variables in `env` that complete it (the gate of unstable options, shuffling,
/// time thresholds, no-capture, the build system's test filter, shard and JUnit file); the first
/// refusal instead, in the order the options are derived.
std::variant<RunOptions, SettingError> derive_options(const Scanned& scanned, const EnvLookup& env);

/// What shuffles a run derived from `scanned` as `options`, by the name the user gave it
/// (`--shuffle`, the shuffle variable, `--shuffle-seed`, the seed variable); none when the run
/// is not shuffled.
std::optional<std::string> shuffle_source(const Scanned& scanned, const RunOptions& options);

}  // namespace runner
