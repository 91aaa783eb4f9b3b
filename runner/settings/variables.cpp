/*
 * Reads single environment variables into typed values, with two ways of treating bad input. The
 * grace period and thread count refuse what they cannot parse, while the stack size and backtrace
 * style always yield a usable value, since their functions have no way to report an error.
 */
#include "runner/settings/variables.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>

#include "runner/core/number_parsing.hpp"
#include "runner/core/variable_names.hpp"

namespace runner {

std::variant<Duration, SettingError> read_grace_period(const EnvLookup& env) {
  const std::optional<std::string> value = env(kGraceVar);
  if (!value) return kDefaultGrace;
  const ParsedNumber parsed = parse_word(*value);
  if (!parsed.value) {
    return SettingError::line(std::string(kGraceVar) + " is `" + *value +
                              "`, should be a whole number of milliseconds.");
  }
  // Beyond an hour a grace is no longer one; the cap keeps the deadline arithmetic in range.
  constexpr std::uint64_t kLongestMs = 3'600'000;
  // The cap is applied to the unsigned count before it becomes a duration, so 7200000 gives one
  // hour and a huge value cannot overflow.
  return std::chrono::milliseconds(std::min(*parsed.value, kLongestMs));
}

std::optional<SettingError> read_thread_count(RunOptions& options, const EnvLookup& env) {
  // The command line wins, and the variable is then not even looked up, so a bad value in it goes
  // unreported.
  if (options.test_threads) return std::nullopt;
  const std::optional<std::string> value = env(kThreadsVar);
  if (!value) return std::nullopt;
  const ParsedNumber parsed = parse_word(*value);
  if (!parsed.value || *parsed.value == 0) {
    return SettingError::report(std::string(kThreadsVar) + " is `" + *value +
                                "`, should be a positive integer.");
  }
  options.test_threads = static_cast<std::size_t>(*parsed.value);
  return std::nullopt;
}

std::size_t parse_min_stack(const std::optional<std::string>& value) {
  if (!value) return kDefaultStackSize;
  const ParsedNumber parsed = parse_word(*value);
  if (!parsed.value) return kDefaultStackSize;
  const auto smallest = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  // A parsed 0 therefore gives the system minimum, not the default. Both casts give std::max two
  // arguments of one type.
  return std::max(static_cast<std::size_t>(*parsed.value), smallest);
}

BacktraceStyle parse_backtrace_style(const std::optional<std::string>& value) {
  // Only the exact text "0" switches it off; "00" or "off" selects the short style.
  if (!value || *value == "0") return BacktraceStyle::Off;
  return *value == "full" ? BacktraceStyle::Full : BacktraceStyle::Short;
}

}  // namespace runner
