// Reading the command line must never crash, must answer the same twice, and every answer must
// be consistent with the arguments and environment it was given.
//
// Input layout: the first byte chooses which environment settings are set (bits 0-6) and, with
// bit 7 and nothing after it, an empty argument list. The rest is split at NUL bytes: the first
// pieces are the values of the chosen settings, in table order; the remaining pieces are the
// arguments, program path first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "runner/cli/option_table.hpp"
#include "runner/core/environment.hpp"
#include "runner/core/utf8.hpp"
#include "runner/core/variable_names.hpp"
#include "runner/settings/command_line.hpp"

namespace {

constexpr const char* kFuzzedVars[] = {
    runner::kUnstableVar,    runner::kNoCaptureVar, runner::kShuffleVar,
    runner::kShuffleSeedVar, runner::kTimeUnitVar,  runner::kTimeIntegrationVar,
    runner::kTimeDoctestVar,
};
constexpr unsigned kEmptyArgumentsBit = 0x80;
constexpr std::string_view kWarnAboveCritical =
    "Test execution warn time should be less or equal to the critical time";
constexpr std::string_view kLogfileWarning = "warning: `--logfile` is deprecated";

// Every message a rejected command line can carry starts with one of these.
constexpr std::string_view kErrorPrefixes[] = {
    "Argument to option '",
    "Unrecognized option: '",
    "Option '",
    "the option `Z` is only accepted on the nightly compiler",
    "Unrecognized option to `Z`",
    "The \"",
    "argument for --shuffle-seed must be a number (error: ",
    "the options --include-ignored and --ignored are mutually exclusive",
    "argument for --test-threads must not be 0",
    "argument for --test-threads must be a number > 0 (error: ",
    "argument for --color must be auto, always, or never (was ",
    "argument for --format must be pretty, terse, json or junit (was ",
};

struct Input {
  std::map<std::string, std::string> env;
  std::vector<std::string> arguments;
};

std::vector<std::string> split_at_nul(std::string_view bytes) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t nul = bytes.find('\0'); nul != std::string_view::npos;
       nul = bytes.find('\0', start)) {
    pieces.emplace_back(bytes.substr(start, nul - start));
    start = nul + 1;
  }
  pieces.emplace_back(bytes.substr(start));
  return pieces;
}

Input split_input(std::string_view bytes) {
  Input input;
  if (bytes.empty()) return input;
  const auto mask = static_cast<unsigned char>(bytes.front());
  bytes.remove_prefix(1);
  if (bytes.empty() && (mask & kEmptyArgumentsBit) != 0) return input;
  std::vector<std::string> pieces = split_at_nul(bytes);
  std::size_t next = 0;
  for (unsigned bit = 0; bit < std::size(kFuzzedVars); ++bit) {
    if ((mask & (1u << bit)) == 0) continue;
    input.env[kFuzzedVars[bit]] = next < pieces.size() ? pieces[next++] : std::string();
  }
  input.arguments.assign(pieces.begin() + static_cast<std::ptrdiff_t>(next), pieces.end());
  return input;
}

/// What one parse gave, everything that must come out the same on a second parse.
struct Outcome {
  runner::CommandLineResult result;
  std::string out;
  std::optional<std::string> stop_message;
  std::vector<std::string> looked_up;
};

Outcome parse(const Input& input) {
  Outcome outcome;
  const runner::EnvLookup env = [&](const std::string& name) -> std::optional<std::string> {
    outcome.looked_up.push_back(name);
    const auto found = input.env.find(name);
    // The process environment treats a value that is not UTF-8 as absent; so does this one.
    if (found == input.env.end() || !runner::is_valid_utf8(found->second)) return std::nullopt;
    return found->second;
  };
  std::ostringstream out;
  outcome.result = runner::parse_command_line(input.arguments, env, out);
  if (outcome.result.kind == runner::CommandLineResult::Kind::Error &&
      outcome.result.error.shown == runner::SettingError::Shown::FailureReport) {
    outcome.stop_message = outcome.result.error.message;
  }
  outcome.out = out.str();
  return outcome;
}

bool same(const Outcome& a, const Outcome& b) {
  return a.result.kind == b.result.kind && a.result.error.message == b.result.error.message &&
         a.result.options == b.result.options && a.out == b.out &&
         a.stop_message == b.stop_message && a.looked_up == b.looked_up;
}

bool is_set(const Input& input, const char* name) {
  const auto found = input.env.find(name);
  return found != input.env.end() && runner::is_valid_utf8(found->second);
}

const runner::OptionSpec* row_with_short_name(char letter) {
  for (const runner::OptionSpec& row : runner::option_table()) {
    if (row.short_name == letter) return &row;
  }
  return nullptr;
}

const runner::OptionSpec* row_with_long_name(std::string_view name) {
  for (const runner::OptionSpec& row : runner::option_table()) {
    if (!row.long_name.empty() && row.long_name == name) return &row;
  }
  return nullptr;
}

bool takes_value(const runner::OptionSpec* row) {
  return row != nullptr && row->kind != runner::OptionKind::Flag;
}

/// The short option letters and long option names the arguments give, as a scan reads them: an
/// option that takes a value swallows the rest of its cluster or the next argument, whatever it
/// looks like (so `-Z --` is `-Z` with the value "--", and scanning goes on after it). Stops at
/// the first name the table does not know, since scanning fails there.
struct GivenOptions {
  std::string letters;
  std::vector<std::string_view> long_names;
};

GivenOptions given_options(const Input& input) {
  GivenOptions given;
  for (std::size_t i = 1; i < input.arguments.size(); ++i) {
    const std::string_view argument = input.arguments[i];
    if (argument == "--") break;
    if (argument.size() < 2 || argument[0] != '-') continue;
    if (argument.starts_with("--")) {
      const std::string_view name = argument.substr(2, argument.find('=') - 2);
      const runner::OptionSpec* row = row_with_long_name(name);
      if (row == nullptr) break;
      given.long_names.push_back(name);
      if (takes_value(row) && argument.find('=') == std::string_view::npos) ++i;
      continue;
    }
    for (std::size_t letter = 1; letter < argument.size(); ++letter) {
      const runner::OptionSpec* row = row_with_short_name(argument[letter]);
      if (row == nullptr) return given;
      given.letters += argument[letter];
      if (!takes_value(row)) continue;
      if (letter + 1 == argument.size()) ++i;
      break;
    }
  }
  return given;
}

bool help_requested(const Input& input) {
  const GivenOptions given = given_options(input);
  return given.letters.find('h') != std::string::npos ||
         std::find(given.long_names.begin(), given.long_names.end(), "help") !=
             given.long_names.end();
}

bool unstable_given(const Input& input) {
  return given_options(input).letters.find('Z') != std::string::npos;
}

bool starts_with_any(std::string_view text, const auto& prefixes) {
  for (std::string_view prefix : prefixes) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

bool names_set_variable(const Input& input, std::string_view message) {
  for (const char* name : kFuzzedVars) {
    if (!is_set(input, name)) continue;
    const std::string variable(name);
    if (message.starts_with(variable + " is `") ||
        message.starts_with("Duration variable " + variable + " expected") ||
        message.starts_with("Duration value in variable " + variable + " is expected")) {
      return true;
    }
  }
  return false;
}

/// A stop must come from a bad value of a variable that was set and that the message names;
/// every such variable is only read behind the experimental gate.
void check_stop(const Input& input, const Outcome& outcome) {
  const std::string& message = *outcome.stop_message;
  bool any_time_variable_set = false;
  for (const char* name :
       {runner::kTimeUnitVar, runner::kTimeIntegrationVar, runner::kTimeDoctestVar}) {
    any_time_variable_set = any_time_variable_set || is_set(input, name);
  }
  if (!names_set_variable(input, message) &&
      !(message == kWarnAboveCritical && any_time_variable_set)) {
    std::abort();
  }
  if (!is_set(input, runner::kUnstableVar) || !unstable_given(input)) std::abort();
  if (!outcome.out.empty()) std::abort();
}

// Read whatever the gate says: the gate's own variable, the capture variable, the ones a build
// system sets for a test target and the timings file that balances its shards.
constexpr const char* kUngatedVars[] = {
    runner::kUnstableVar,      runner::kNoCaptureVar,  runner::kTestFilterVar,
    runner::kTotalShardsVar,   runner::kShardIndexVar, runner::kShardStatusFileVar,
    runner::kXmlOutputFileVar, runner::kTimingsVar,
};

void check_gated_lookups(const Input& input, const Outcome& outcome) {
  for (const std::string& name : outcome.looked_up) {
    const bool gated = std::none_of(std::begin(kUngatedVars), std::end(kUngatedVars),
                                    [&](const char* ungated) { return name == ungated; });
    if (gated && !(is_set(input, runner::kUnstableVar) && unstable_given(input))) std::abort();
  }
}

void check_result(const Input& input, const Outcome& outcome) {
  using Kind = runner::CommandLineResult::Kind;
  const runner::CommandLineResult& result = outcome.result;
  switch (result.kind) {
    case Kind::Error:
      if (!outcome.out.empty()) std::abort();
      if (result.error.message.empty()) std::abort();
      if (!starts_with_any(result.error.message, kErrorPrefixes)) std::abort();
      break;
    case Kind::HelpShown:
      if (!help_requested(input)) std::abort();
      if (outcome.out.empty()) std::abort();
      break;
    case Kind::Settings:
      if (outcome.out != (result.options.logfile ? kLogfileWarning : std::string_view())) {
        std::abort();
      }
      if (result.options.filters.size() + 1 > std::max<std::size_t>(input.arguments.size(), 1)) {
        std::abort();
      }
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input input = split_input(std::string_view(reinterpret_cast<const char*>(data), size));
  const Outcome first = parse(input);
  if (!same(first, parse(input))) std::abort();
  check_gated_lookups(input, first);
  if (first.stop_message) {
    check_stop(input, first);
  } else {
    check_result(input, first);
  }
  return 0;
}
