#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runner/core/environment.hpp"

namespace suite {

/// What a golden check does with a golden file that is missing or does not match
/// (`TARV_GOLDEN`): fail (check), rewrite it and pass (overwrite), or write the actual output
/// beside it and fail (new).
enum class GoldenMode { Check, Overwrite, New };

/// Which homes outlive their case (`TARV_KEEP_HOMES`).
enum class KeepHomes { Never, Failed, Always };

/// Bytes kept of each output stream of a tool run unless `TARV_TOOL_OUTPUT_LIMIT` says otherwise.
inline constexpr std::size_t kDefaultToolOutputLimit = std::size_t{64} * 1024 * 1024;

/// The suite's own settings, read once from the environment before a run starts.
struct SuiteSettings {
  GoldenMode golden = GoldenMode::Check;
  KeepHomes keep_homes = KeepHomes::Never;
  /// How long a tool run may take (`TARV_TOOL_TIMEOUT` in seconds, or the test knob
  /// `TARV_TEST_TOOL_TIMEOUT_MS` in milliseconds, which wins); none: no limit.
  std::optional<std::chrono::milliseconds> tool_timeout;
  /// Bytes kept of each output stream of a tool run (`TARV_TOOL_OUTPUT_LIMIT`).
  std::size_t tool_output_limit = kDefaultToolOutputLimit;
  /// The tool under test as `TARV_BINARY` names it, made absolute against the directory the
  /// suite was started in (an empty value stays empty); none when unset.
  std::optional<std::filesystem::path> tool;
  /// `TARV_BINARY` as it was given, for the command that accepts a result with the same tool.
  std::optional<std::string> tool_as_given;
  /// Where the isolated homes are made (temp_directory.hpp).
  std::filesystem::path temp_dir = "/tmp";
  /// The environment every tool starts from, as NAME=value entries, before its home's variables
  /// are added: the suite's own, taken at the start of the run. None: the process's as it is
  /// when the tool starts.
  std::optional<std::vector<std::string>> tool_environment;
  /// What transcripts take from the suite's environment, as NAME=value entries: `PATH`, then
  /// the variables `TARV_PASS_ENV` names (a comma-separated list) that are set. The list may
  /// not name a variable the suite gives the transcripts itself, nor a shell startup variable.
  std::vector<std::string> transcript_passed;

  friend bool operator==(const SuiteSettings&, const SuiteSettings&) = default;
};

/// Reads the settings through `env`, which gives values as they are; a malformed value gives a
/// message that names the variable, the value and what it accepts. A `TARV_BINARY` that is not
/// valid UTF-8 is malformed; for the other settings such a value counts as unset.
std::variant<SuiteSettings, std::string> read_suite_settings(const runner::EnvLookup& env);

/// The settings of the run this thread works for: those its run context holds (made by
/// `as_run_context`), the defaults outside of a run.
const SuiteSettings& suite_settings();

/// `settings` as the context a run hands its cases (and a test its thread).
std::shared_ptr<const void> as_run_context(SuiteSettings settings);

}  // namespace suite
