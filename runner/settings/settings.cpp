/*
 * Gathers a test process's settings in one pass over the arguments and environment. Values needed
 * in every mode are read first, then the command line is parsed, and only a real run goes on to
 * the records, grace, thread count and seed. Refusals travel by two routes: some turn the whole
 * result into an error, while those of the run's own settings are kept aside for the caller to
 * raise later.
 */
#include "runner/settings/settings.hpp"

#include <sstream>
#include <utility>
#include <variant>

#include "runner/core/variable_names.hpp"
#include "runner/settings/records_settings.hpp"
#include "runner/settings/variables.hpp"

namespace runner {
namespace {

// The settings only a run reads, in the order a run used to need them.
std::optional<SettingError> read_run_settings(Settings& settings, const EnvLookup& env) {
  std::variant<Duration, SettingError> grace = read_grace_period(env);
  if (auto* refused = std::get_if<SettingError>(&grace)) return std::move(*refused);
  settings.grace = std::get<Duration>(grace);
  if (auto refused = read_thread_count(settings.options, env)) return refused;
  std::variant<std::optional<std::uint64_t>, SettingError> seed =
      shuffle_seed(settings.options, std::chrono::system_clock::now());
  if (auto* refused = std::get_if<SettingError>(&seed)) return std::move(*refused);
  settings.options.shuffle_seed = std::get<std::optional<std::uint64_t>>(seed);
  return std::nullopt;
}

}  // namespace

std::variant<std::optional<std::uint64_t>, SettingError> shuffle_seed(
    const RunOptions& options, std::chrono::system_clock::time_point now) {
  // A given seed wins even when shuffle is false, and the clock's value is then ignored.
  if (options.shuffle_seed) return options.shuffle_seed;
  if (!options.shuffle) return std::nullopt;
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // The cast below would wrap a negative count: -1 would become the seed 18446744073709551615.
  if (since_epoch < 0) {
    return SettingError::report("Failed to get system time: the system clock is " +
                                std::to_string(-since_epoch) +
                                " ns before 1970-01-01 00:00:00 UTC");
  }
  return static_cast<std::uint64_t>(since_epoch);
}

SettingsRead read_settings(std::span<const std::string> arguments, const EnvLookup& env) {
  SettingsRead read;
  // Read ahead of parsing so that help, errors and listings, which return early, carry them too.
  read.settings.premature_exit_file = env(kPrematureExitFileVar);
  read.settings.backtrace = parse_backtrace_style(env(kBacktraceVar));
  std::ostringstream shown;
  CommandLineResult parsed = parse_command_line(arguments, env, shown);
  read.shown = shown.str();
  read.kind = parsed.kind;
  read.error = std::move(parsed.error);
  read.settings.options = std::move(parsed.options);
  // Must follow the move above, which replaces the whole options object and would overwrite a
  // stack size set earlier.
  read.settings.options.case_stack_size = parse_min_stack(env(kMinStackVar));
  // From here on the result is known to be a run; on this return the records keep their defaults
  // and run_refused stays empty.
  if (read.kind != CommandLineResult::Kind::Settings || read.settings.options.list) return read;
  read.settings.records = read_records_settings(env);
  if (std::optional<SettingError> refused =
          read_records_use(read.settings.options, env, parsed.shuffled_by)) {
    read.kind = CommandLineResult::Kind::Error;
    read.error = std::move(*refused);
    return read;
  }
  // A refusal here leaves kind at Settings, so callers have to look at run_refused as well.
  read.run_refused = read_run_settings(read.settings, env);
  return read;
}

}  // namespace runner
