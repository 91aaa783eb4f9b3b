#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runner/core/records.hpp"

namespace runner {

/// The duration in seconds: whole seconds plus nanoseconds divided by 10^9.
double to_seconds(Duration duration);

/// The duration in seconds rounded to exactly `decimals` decimals, without a unit: "0.004".
std::string seconds_text(Duration duration, int decimals);

/// The shortest decimal text that reads back as `value`, in positional notation: "0.0412",
/// "1500000000", "0". Never uses an exponent.
std::string shortest_decimal(double value);

/// "1 test", "0 tests", "2 benchmarks": the count and the noun, plural unless the count is 1.
std::string count_text(std::uint64_t count, std::string_view noun);

/// A benchmark's figures: "<median> ns/iter (+/- <spread>)" plus " = <n> MB/s" when known.
std::string bench_samples_text(const result::Bench& bench);

}  // namespace runner
