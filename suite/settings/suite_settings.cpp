#include "suite/settings/suite_settings.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string_view>
#include <utility>

#include "runner/core/number_parsing.hpp"
#include "runner/core/utf8.hpp"
#include "runner/public/main.hpp"
#include "suite/settings/shell_startup_variables.hpp"
#include "suite/settings/temp_directory.hpp"
#include "suite/tool_runs/tool_command.hpp"

namespace suite {
namespace {

template <typename Value, std::size_t N>
using Words = std::array<std::pair<std::string_view, Value>, N>;

constexpr Words<GoldenMode, 3> kGoldenModes = {{
    {"check", GoldenMode::Check},
    {"overwrite", GoldenMode::Overwrite},
    {"new", GoldenMode::New},
}};

constexpr Words<KeepHomes, 3> kKeepHomes = {{
    {"never", KeepHomes::Never},
    {"failed", KeepHomes::Failed},
    {"always", KeepHomes::Always},
}};

std::string refused(std::string_view variable, std::string_view value, std::string_view wanted) {
  return std::string(variable) + " is `" + std::string(value) + "`, should be " +
         std::string(wanted) + ".";
}

/// Reads a variable that takes one of `words`; unset keeps `value` as it is.
template <typename Value, std::size_t N>
std::optional<std::string> read_word(const runner::EnvLookup& env, std::string_view variable,
                                     const Words<Value, N>& words, Value& value) {
  const std::optional<std::string> given = env(std::string(variable));
  if (!given) return std::nullopt;
  std::string accepted;
  for (const auto& [word, meaning] : words) {
    if (*given == word) {
      value = meaning;
      return std::nullopt;
    }
    accepted += accepted.empty() ? "" : ", ";
    accepted += word;
  }
  return refused(variable, *given, "one of " + accepted);
}

/// Reads a variable that takes a positive whole number; unset leaves `value` alone.
std::optional<std::string> read_positive(const runner::EnvLookup& env, std::string_view variable,
                                         std::string_view unit, std::optional<std::size_t>& value) {
  const std::optional<std::string> given = env(std::string(variable));
  if (!given) return std::nullopt;
  const runner::ParsedNumber parsed = runner::parse_word(*given);
  if (!parsed.value || *parsed.value == 0) {
    return refused(variable, *given, "a positive whole number of " + std::string(unit));
  }
  value = static_cast<std::size_t>(*parsed.value);
  return std::nullopt;
}

/// Reads `TARV_BINARY` into `tool`: refused unless it is valid UTF-8, so that no tool other than
/// the one named is ever checked, and resolved here once, so that every run of every case, and
/// every shell and settings file that names the tool, means the same file.
std::optional<std::string> read_tool(const runner::EnvLookup& env, SuiteSettings& settings) {
  constexpr std::string_view kVariable = "TARV_BINARY";
  const std::optional<std::string> given = env(std::string(kVariable));
  if (!given) return std::nullopt;
  if (!runner::is_valid_utf8(*given)) {
    return refused(kVariable, runner::utf8_lossy(*given), "a path in valid UTF-8");
  }
  settings.tool_as_given = *given;
  if (given->empty()) {
    settings.tool = std::filesystem::path();
    return std::nullopt;
  }
  std::error_code error;
  settings.tool = std::filesystem::absolute(*given, error);
  if (error) {
    return refused(
        kVariable, *given,
        "a path that can be resolved (" + error.message() + " in the current directory)");
  }
  return std::nullopt;
}

/// Whether `name` can name an environment variable in a shell.
bool is_variable_name(std::string_view name) {
  const auto letter = [](char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
  };
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  return !name.empty() && letter(name.front()) &&
         std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || digit(c); });
}

/// Why a transcript may not take `name` from the suite's environment, when it may not.
std::optional<std::string_view> why_not_passed(std::string_view name) {
  // The transcripts would run in the caller's own home, or with another tool.
  constexpr std::array<std::string_view, 6> kSetBySuite = {"HOME", "USERPROFILE", "FYR_HOME",
                                                           "TARV", "LIVE",        "PATH"};
  if (std::find(kSetBySuite.begin(), kSetBySuite.end(), name) != kSetBySuite.end()) {
    return "which the suite gives every transcript itself";
  }
  if (std::find(kShellStartupVariables.begin(), kShellStartupVariables.end(), name) !=
      kShellStartupVariables.end()) {
    return "which would run a file in every transcript's shell";
  }
  return std::nullopt;
}

/// Reads `PATH` and the variables `TARV_PASS_ENV` names into `passed`, as they are.
std::optional<std::string> read_transcript_passed(const runner::EnvLookup& env_bytes,
                                                  const runner::EnvLookup& env,
                                                  std::vector<std::string>& passed) {
  constexpr std::string_view kVariable = "TARV_PASS_ENV";
  std::vector<std::string> names = {"PATH"};
  if (const std::optional<std::string> given = env(std::string(kVariable))) {
    std::string_view rest = *given;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      const std::string_view name = rest.substr(0, comma);
      if (!is_variable_name(name)) {
        return refused(kVariable, *given, "a comma-separated list of variable names");
      }
      if (const std::optional<std::string_view> why = why_not_passed(name)) {
        return std::string(kVariable) + " is `" + *given + "`, should not name " +
               std::string(name) + ", " + std::string(*why) + ".";
      }
      names.emplace_back(name);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (comma != std::string_view::npos && rest.empty()) {
        return refused(kVariable, *given, "a comma-separated list of variable names");
      }
    }
  }
  for (const std::string& name : names) {
    if (const std::optional<std::string> value = env_bytes(name)) {
      passed.push_back(name + "=" + *value);
    }
  }
  return std::nullopt;
}

}  // namespace

std::variant<SuiteSettings, std::string> read_suite_settings(const runner::EnvLookup& env_bytes) {
  SuiteSettings settings;
  if (auto error = read_tool(env_bytes, settings)) return *error;
  const runner::EnvLookup env = runner::text_only(env_bytes);
  if (auto error = read_word(env, "TARV_GOLDEN", kGoldenModes, settings.golden)) return *error;
  if (auto error = read_word(env, "TARV_KEEP_HOMES", kKeepHomes, settings.keep_homes)) {
    return *error;
  }
  std::optional<std::size_t> timeout;
  if (auto error = read_positive(env, "TARV_TOOL_TIMEOUT", "seconds", timeout)) return *error;
  // Beyond a billion seconds (some thirty years) a limit is no limit; capping it keeps the
  // deadline arithmetic within range.
  constexpr std::size_t kLongestTimeout = 1'000'000'000;
  if (timeout) settings.tool_timeout = std::chrono::seconds(std::min(*timeout, kLongestTimeout));
  // Tests time tools out in milliseconds rather than wait whole seconds.
  std::optional<std::size_t> timeout_ms;
  if (auto error = read_positive(env, "TARV_TEST_TOOL_TIMEOUT_MS", "milliseconds", timeout_ms)) {
    return *error;
  }
  if (timeout_ms) {
    settings.tool_timeout = std::chrono::milliseconds(std::min(*timeout_ms, kLongestTimeout));
  }
  std::optional<std::size_t> limit;
  if (auto error = read_positive(env, "TARV_TOOL_OUTPUT_LIMIT", "bytes", limit)) return *error;
  if (limit) settings.tool_output_limit = *limit;
  settings.temp_dir = system_temp_dir(env);
  if (auto error = read_transcript_passed(env_bytes, env, settings.transcript_passed)) {
    return *error;
  }
  return settings;
}

const SuiteSettings& suite_settings() {
  // The suite's own runs always hand their cases a context, and it is always the settings.
  if (const void* context = runner::current_run_context()) {
    return *static_cast<const SuiteSettings*>(context);
  }
  static const SuiteSettings defaults;
  return defaults;
}

std::shared_ptr<const void> as_run_context(SuiteSettings settings) {
  return std::make_shared<const SuiteSettings>(std::move(settings));
}

}  // namespace suite
