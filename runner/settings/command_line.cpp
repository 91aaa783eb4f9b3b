/*
 * Turns the arguments and the environment into one result, in three stages that can each end the
 * reading early: scanning, help, then deriving the settings. A scan error comes before help, and
 * help comes before any setting is checked.
 */
#include "runner/settings/command_line.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "runner/cli/help.hpp"
#include "runner/cli/option_scanner.hpp"
#include "runner/cli/option_table.hpp"
#include "runner/settings/option_derivation.hpp"

namespace runner {
namespace {

CommandLineResult error_result(SettingError error) {
  CommandLineResult result;
  result.kind = CommandLineResult::Kind::Error;
  result.error = std::move(error);
  return result;
}

}  // namespace

CommandLineResult parse_command_line(std::span<const std::string> arguments, const EnvLookup& env,
                                     std::ostream& out) {
  const std::string program = arguments.empty() ? "..." : arguments.front();
  // An empty list is passed on as it is, since `subspan(1)` needs at least one element.
  std::variant<Scanned, ScanError> scan =
      scan_options(arguments.empty() ? arguments : arguments.subspan(1));
  if (ScanError* error = std::get_if<ScanError>(&scan)) {
    return error_result(SettingError::line(std::move(error->message)));
  }
  const Scanned& scanned = std::get<Scanned>(scan);

  // Answered before `derive_options`, so a bad option value or variable does not stop the help
  // from showing.
  if (scanned.given(OptionId::Help)) {
    print_help(out, program, shown_options());
    CommandLineResult result;
    result.kind = CommandLineResult::Kind::HelpShown;
    return result;
  }

  std::variant<RunOptions, SettingError> derived = derive_options(scanned, env);
  if (SettingError* error = std::get_if<SettingError>(&derived)) {
    return error_result(std::move(*error));
  }
  CommandLineResult result;
  result.options = std::move(std::get<RunOptions>(derived));
  // Needs the derived options, because a variable may have turned shuffling on without any
  // argument.
  result.shuffled_by = shuffle_source(scanned, result.options);
  if (result.options.logfile) out << "warning: `--logfile` is deprecated";
  return result;
}

}  // namespace runner
