/*
 * Builds the run's options from the scanned arguments and the environment. `derive_options` runs a
 * Deriver once: its steps fill one `RunOptions` in a fixed order, and the first error ends the run
 * and discards what was filled. The order matters because the first step decides whether unstable
 * options are allowed, and later steps read that answer. `shuffle_source` works afterwards on the
 * finished options to tell which argument or variable caused a shuffle.
 */
#include "runner/settings/option_derivation.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runner/cli/option_table.hpp"
#include "runner/core/number_parsing.hpp"
#include "runner/core/utf8.hpp"
#include "runner/core/variable_names.hpp"
#include "runner/settings/shard_setting.hpp"
#include "runner/settings/timings_setting.hpp"

namespace runner {
namespace {

/// Derives the settings from what was scanned, stopping at the first step that fails.
class Deriver {
 public:
  // Keeps references only, so both arguments must outlive the Deriver.
  Deriver(const Scanned& scanned, const EnvLookup& env) : scanned_(scanned), env_(env) {}

  std::optional<SettingError> run() {
    // Must come first: it sets `unstable_allowed_`, which the gates and the shuffle, seed and
    // format steps read.
    if (auto error = unstable_gate()) return error;
    if (auto error = experimental_gates()) return error;
    if (auto error = derive_time_options()) return error;
    derive_shuffle();
    if (auto error = derive_shuffle_seed()) return error;
    derive_plain_flags();
    options_.skip = scanned_.values(OptionId::Skip);
    options_.run_benchmarks = scanned_.given(OptionId::Bench);
    // Plain tests are left out only when benchmarks are asked for alone: Bench without Test gives
    // false, while both together or neither give true.
    options_.run_tests = !options_.run_benchmarks || scanned_.given(OptionId::Test);
    options_.logfile = scanned_.value(OptionId::Logfile);
    if (auto error = derive_ignored_mode()) return error;
    derive_filters();
    derive_no_capture();
    if (auto error = derive_test_threads()) return error;
    if (auto error = derive_color()) return error;
    if (auto error = derive_format()) return error;
    // A listing is never sharded and writes no JUnit document.
    if (!options_.list) {
      // For a listing this is skipped, so a bad shard or timings setting does not refuse it.
      if (auto error = derive_shard()) return error;
      options_.junit_file = env_(kXmlOutputFileVar);
    }
    return std::nullopt;
  }

  const RunOptions& options() const { return options_; }

 private:
  // An unset variable and exactly "0" count as off. Anything else counts as on, including an empty
  // value, "00" and "false".
  bool env_set_and_not_zero(const char* name) const {
    const std::optional<std::string> value = env_(name);
    return value && *value != "0";
  }

  // Without the option the gate stays closed and this is no error. The variable is checked before
  // the value, so when it is unset even a misspelt value gets the message about the compiler.
  std::optional<SettingError> unstable_gate() {
    const std::optional<std::string> value = scanned_.value(OptionId::Unstable);
    if (!value) return std::nullopt;
    if (!env_(kUnstableVar))
      return SettingError::line("the option `Z` is only accepted on the nightly compiler");
    if (*value != "unstable-options") return SettingError::line("Unrecognized option to `Z`");
    unstable_allowed_ = true;
    return std::nullopt;
  }

  // Refusing every gated option before reading anything they control is the same as checking
  // each just before its own setting: while the gate is closed, no gated setting is derived.
  std::optional<SettingError> experimental_gates() const {
    if (unstable_allowed_) return std::nullopt;
    // The refusal names the first gated option in table order, which need not be the first one the
    // user typed.
    for (const OptionSpec& option : option_table()) {
      if (!option.experimental || !scanned_.given(option.id)) continue;
      const char* noun = option.kind == OptionKind::Flag ? "flag" : "option";
      return SettingError::line(
          "The \"" + option.display_name() + "\" " + noun +
          " is only accepted on the nightly compiler with -Z unstable-options");
    }
    return std::nullopt;
  }

  // The threshold variables are read only when one of the two options is given, so a malformed one
  // goes unnoticed in other runs. Either option turns timing on, but only EnsureTime makes an
  // excess an error.
  std::optional<SettingError> derive_time_options() {
    const bool report = scanned_.given(OptionId::ReportTime);
    const bool ensure = scanned_.given(OptionId::EnsureTime);
    if (!report && !ensure) return std::nullopt;
    TimeOptions time;
    time.error_on_excess = ensure;
    // Each pair points into the local `time`, so `read_threshold` fills it directly. It reaches
    // `options_` only after all three variables have been accepted.
    for (auto [variable, threshold] :
         {std::pair{kTimeUnitVar, &time.unit}, std::pair{kTimeIntegrationVar, &time.integration},
          std::pair{kTimeDoctestVar, &time.doctest}}) {
      if (auto error = read_threshold(variable, *threshold)) return error;
    }
    options_.time_options = time;
    return std::nullopt;
  }

  // Leaves `threshold` as it is when the variable is not set.
  std::optional<SettingError> read_threshold(const char* variable, TimeThreshold& threshold) const {
    const std::optional<std::string> value = env_(variable);
    if (!value) return std::nullopt;
    // The first comma splits the value: "100,200" warns at 100 ms and is critical at 200 ms. Any
    // further comma stays in the second part.
    const std::size_t comma = value->find(',');
    if (comma == std::string::npos) {
      return SettingError::report(std::string("Duration variable ") + variable +
                                  " expected to have 2 numbers separated by comma, but got " +
                                  *value);
    }
    const std::optional<Duration> warn =
        read_milliseconds(std::string_view(*value).substr(0, comma));
    if (!warn) return bad_milliseconds(variable, std::string_view(*value).substr(0, comma));
    const std::optional<Duration> critical =
        read_milliseconds(std::string_view(*value).substr(comma + 1));
    if (!critical) return bad_milliseconds(variable, std::string_view(*value).substr(comma + 1));
    // Equal times are accepted, so "100,100" passes while "200,100" is refused.
    if (*warn > *critical) {
      return SettingError::report(
          "Test execution warn time should be less or equal to the critical time");
    }
    // Assigned only once both numbers and their order are checked, so a refused variable never
    // leaves half a threshold.
    threshold = {*warn, *critical};
    return std::nullopt;
  }

  static std::optional<Duration> read_milliseconds(std::string_view part) {
    const ParsedNumber parsed = parse_u64(part);
    // Durations are kept in nanoseconds; a millisecond count that does not fit there cannot
    // be a meaningful threshold and is refused like any other unreadable value.
    constexpr std::uint64_t kMaxMilliseconds =
        static_cast<std::uint64_t>(Duration::max().count()) / 1'000'000;
    if (!parsed.value || *parsed.value > kMaxMilliseconds) return std::nullopt;
    // The limit checked above keeps both the signed cast and the later conversion to nanoseconds
    // in range.
    return std::chrono::milliseconds(static_cast<std::int64_t>(*parsed.value));
  }

  static SettingError bad_milliseconds(const char* variable, std::string_view part,
                                       SourceLocation where = SourceLocation::current()) {
    return SettingError::report(std::string("Duration value in variable ") + variable +
                                    " is expected to be a number, but got " + std::string(part),
                                where);
  }

  // The option decides without reading the variable. While the gate is closed the variable is
  // ignored, and `shuffle` keeps its default.
  void derive_shuffle() {
    if (scanned_.given(OptionId::Shuffle)) {
      options_.shuffle = true;
    } else if (unstable_allowed_) {
      options_.shuffle = env_set_and_not_zero(kShuffleVar);
    }
  }

  // A seed on the command line wins, and the variable is then not read, so a malformed one does no
  // harm. A bad argument is refused as a `line` error, a bad variable as a `report` error. Storing
  // a seed does not set `shuffle`, which is why `shuffle_source` looks at the seed separately.
  std::optional<SettingError> derive_shuffle_seed() {
    if (const std::optional<std::string> given = scanned_.value(OptionId::ShuffleSeed)) {
      const ParsedNumber parsed = parse_u64(*given);
      if (!parsed.value) {
        return SettingError::line("argument for --shuffle-seed must be a number (error: " +
                                  std::string(parsed.reason) + ")");
      }
      options_.shuffle_seed = parsed.value;
      return std::nullopt;
    }
    if (!unstable_allowed_) return std::nullopt;
    const std::optional<std::string> variable = env_(kShuffleSeedVar);
    if (!variable) return std::nullopt;
    const ParsedNumber parsed = parse_u64(*variable);
    if (!parsed.value) {
      return SettingError::report(std::string(kShuffleSeedVar) + " is `" + *variable +
                                  "`, should be a number.");
    }
    options_.shuffle_seed = parsed.value;
    return std::nullopt;
  }

  // `sets` points to the boolean member of `RunOptions` that the option turns on, and is null for
  // options without one. Flags are only ever set to true here, so one not given keeps its default.
  // This has to run before `run` tests `options_.list`, which no other step assigns.
  void derive_plain_flags() {
    for (const OptionSpec& option : option_table()) {
      if (option.sets != nullptr && scanned_.given(option.id)) options_.*option.sets = true;
    }
  }

  // Giving neither option leaves the default mode in place.
  std::optional<SettingError> derive_ignored_mode() {
    const bool include = scanned_.given(OptionId::IncludeIgnored);
    const bool only = scanned_.given(OptionId::Ignored);
    if (include && only)
      return SettingError::line(
          "the options --include-ignored and --ignored are mutually exclusive");
    if (include) options_.ignored_mode = IgnoredMode::Include;
    if (only) options_.ignored_mode = IgnoredMode::Only;
    return std::nullopt;
  }

  // The build system passes its test filter in the environment; one given on the command line
  // wins. An empty one would select everything, or with `--exact` nothing, so it counts as none.
  void derive_filters() {
    options_.filters = scanned_.free;
    // Filters are not merged: a single one on the command line makes the variable count for
    // nothing.
    if (!options_.filters.empty()) return;
    if (std::optional<std::string> filter = env_(kTestFilterVar); filter && !filter->empty()) {
      options_.filters.push_back(std::move(*filter));
    }
  }

  // The timings file is read and checked in every run, sharded or not, so that a broken one
  // shows on the developer's machine before it reaches the CI's shards; only shards use it.
  std::optional<SettingError> derive_shard() {
    // The shard is read before the timings, so when both are bad the shard's error is the one
    // reported.
    std::variant<std::optional<Shard>, SettingError> shard = read_shard(env_);
    if (auto* refused = std::get_if<SettingError>(&shard)) return std::move(*refused);
    options_.shard = std::get<std::optional<Shard>>(std::move(shard));
    std::variant<std::optional<CaseTimings>, SettingError> timings = read_timings_setting(env_);
    if (auto* refused = std::get_if<SettingError>(&timings)) return std::move(*refused);
    if (options_.shard)
      options_.shard_timings = std::get<std::optional<CaseTimings>>(std::move(timings));
    return std::nullopt;
  }

  // This variable is not behind the unstable gate, unlike the shuffle ones. It can only turn the
  // setting on: a value of "0" does not undo either option.
  void derive_no_capture() {
    options_.no_capture = scanned_.given(OptionId::NoCapture) ||
                          scanned_.given(OptionId::NoCaptureDeprecated) ||
                          env_set_and_not_zero(kNoCaptureVar);
  }

  // When the option is absent `test_threads` is left as it was, so the choice of a count falls to
  // whoever reads the options.
  std::optional<SettingError> derive_test_threads() {
    const std::optional<std::string> given = scanned_.value(OptionId::TestThreads);
    if (!given) return std::nullopt;
    const ParsedNumber parsed = parse_word(*given);
    if (!parsed.value) {
      return SettingError::line("argument for --test-threads must be a number > 0 (error: " +
                                std::string(parsed.reason) + ")");
    }
    // Zero parses as a number, so it needs its own refusal.
    if (*parsed.value == 0) return SettingError::line("argument for --test-threads must not be 0");
    options_.test_threads = static_cast<std::size_t>(*parsed.value);
    return std::nullopt;
  }

  // Values are matched exactly, so "Always" is refused. Leaving the option out means the same as
  // "auto".
  std::optional<SettingError> derive_color() {
    const std::optional<std::string> given = scanned_.value(OptionId::Color);
    if (!given || *given == "auto") {
      options_.color = ColorMode::Auto;
    } else if (*given == "always") {
      options_.color = ColorMode::Always;
    } else if (*given == "never") {
      options_.color = ColorMode::Never;
    } else {
      return SettingError::line("argument for --color must be auto, always, or never (was " +
                                *given + ")");
    }
    return std::nullopt;
  }

  // Quiet matters only when no format is given: together with an explicit "pretty" the result is
  // still Pretty.
  std::optional<SettingError> derive_format() {
    const std::optional<std::string> given = scanned_.value(OptionId::Format);
    if (!given) {
      options_.format =
          scanned_.given(OptionId::Quiet) ? ReportFormat::Terse : ReportFormat::Pretty;
    } else if (*given == "pretty") {
      options_.format = ReportFormat::Pretty;
    } else if (*given == "terse") {
      options_.format = ReportFormat::Terse;
    } else if (*given == "json" || *given == "junit") {
      // The gate here depends on the value, which `experimental_gates` cannot check because it
      // only sees whether an option was given.
      if (!unstable_allowed_) {
        return SettingError::line(
            "The \"" + *given +
            "\" format is only accepted on the nightly compiler with -Z unstable-options");
      }
      options_.format = *given == "json" ? ReportFormat::Json : ReportFormat::Junit;
    } else {
      return SettingError::line("argument for --format must be pretty, terse, json or junit (was " +
                                *given + ")");
    }
    return std::nullopt;
  }

  const Scanned& scanned_;
  const EnvLookup& env_;
  bool unstable_allowed_ = false;
  // Only partly filled when a step fails, so it should be read only after `run` returns no error.
  RunOptions options_;
};

}  // namespace

std::variant<RunOptions, SettingError> derive_options(const Scanned& scanned,
                                                      const EnvLookup& env) {
  Deriver deriver(scanned, env);
  if (std::optional<SettingError> error = deriver.run()) return std::move(*error);
  return deriver.options();
}

// Expects options that `derive_options` made from the same `scanned`: with the option absent, a
// true `shuffle` then points to the variable. Shuffling is named ahead of a seed, so giving both
// options yields "--shuffle". The seed variable is what remains once the other sources are ruled
// out.
std::optional<std::string> shuffle_source(const Scanned& scanned, const RunOptions& options) {
  if (scanned.given(OptionId::Shuffle)) return "--shuffle";
  if (options.shuffle) return std::string(kShuffleVar);
  if (!options.shuffle_seed) return std::nullopt;
  if (scanned.value(OptionId::ShuffleSeed)) return "--shuffle-seed";
  return std::string(kShuffleSeedVar);
}

}  // namespace runner
