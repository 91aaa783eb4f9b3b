/*
 * Turns the arguments and environment into one result that also carries the shown text and any
 * errors. The command line is parsed before the settings only a run reads, which are skipped for a
 * listing, so a bad grace period cannot stop one.
 */
#include "runner/engine/settings.hpp"

#include <sstream>
#include <utility>
#include <variant>

#include "runner/containment/run_containment.hpp"
#include "runner/engine/engine.hpp"
#include "runner/execution/case_thread.hpp"
#include "runner/execution/failure_report.hpp"

namespace runner {
namespace {

// The settings only a run reads, in the order a run used to need them.
std::optional<SettingError> read_run_settings(Settings& settings, const EnvLookup& env) {
  // A refused grace period returns at once, leaving the thread count unread.
  std::variant<Duration, SettingError> grace = read_grace_period(env);
  if (auto* refused = std::get_if<SettingError>(&grace)) return std::move(*refused);
  settings.grace = std::get<Duration>(grace);
  return read_thread_count(settings.options, env);
}

}  // namespace

SettingsRead read_settings(std::span<const std::string> arguments, const EnvLookup& env) {
  SettingsRead read;
  read.settings.premature_exit_file = env(kPrematureExitFileVar);
  read.settings.backtrace = parse_backtrace_style(env(kBacktraceVar));
  std::ostringstream shown;
  CommandLineResult parsed = parse_command_line(arguments, env, shown);
  read.shown = shown.str();
  read.kind = parsed.kind;
  read.error = std::move(parsed.error);
  read.settings.options = std::move(parsed.options);
  // Set after the move above, which replaces the whole options object and would wipe it out.
  read.settings.options.case_stack_size = parse_min_stack(env(kMinStackVar));
  if (read.kind != CommandLineResult::Kind::Settings || read.settings.options.list) return read;
  read.run_refused = read_run_settings(read.settings, env);
  return read;
}

}  // namespace runner
