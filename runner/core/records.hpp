#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "runner/core/case_descriptor.hpp"

namespace runner {

using Duration = std::chrono::nanoseconds;

enum class IgnoredMode { Normal, Include, Only };
enum class ColorMode { Auto, Always, Never };
enum class ReportFormat { Pretty, Terse, Json, Junit };

/// What a failure report adds after its message: a note on how to ask for a backtrace, the
/// backtrace without the reporting machinery's frames, or the whole of it.
enum class BacktraceStyle { Off, Short, Full };

/// How long a process group gets between its first signal and SIGKILL, unless the run says
/// otherwise.
inline constexpr Duration kDefaultGrace = std::chrono::seconds(2);

/// Warn and critical durations of one case kind; `warn` is never above `critical`.
struct TimeThreshold {
  Duration warn;
  Duration critical;
  friend bool operator==(const TimeThreshold&, const TimeThreshold&) = default;
};

/// Time reporting and limits, present when `--report-time` or `--ensure-time` was given.
struct TimeOptions {
  bool error_on_excess = false;
  TimeThreshold unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
  TimeThreshold integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  TimeThreshold doctest{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};

  /// The thresholds for a case kind; the unknown kind has fixed ones (60 s and 120 s).
  TimeThreshold threshold_for(CaseKind kind) const {
    switch (kind) {
      case CaseKind::Unit:
        return unit;
      case CaseKind::Integration:
        return integration;
      case CaseKind::Doctest:
        return doctest;
      case CaseKind::Unknown:
        break;
    }
    return {std::chrono::seconds(60), std::chrono::seconds(120)};
  }
  friend bool operator==(const TimeOptions&, const TimeOptions&) = default;
};

/// How long each case took, by case name, as a timings file tells it.
struct CaseTimings {
  /// The file they were read from, as it was named.
  std::string file;
  /// Milliseconds by case name; a fraction is kept.
  std::map<std::string, double, std::less<>> milliseconds;
  friend bool operator==(const CaseTimings&, const CaseTimings&) = default;
};

/// The part of a sharded run this process takes: of the selected cases, numbered in name order
/// from 0, those whose number modulo `total` is `index`; with the run's shard timings, those the
/// balance by time gives shard `index` (runner/selection/timed_shards.hpp).
struct Shard {
  std::uint64_t index = 0;
  std::uint64_t total = 1;
  /// Touched when the run starts, telling the build system that the run honours sharding.
  std::optional<std::string> status_file;
  friend bool operator==(const Shard&, const Shard&) = default;
};

/// The order a run starts its cases in, taken from the records of earlier runs: the usual one,
/// the cases whose latest record failed first, or the longest first by their latest durations.
enum class RecordedOrder { Usual, FailedFirst, SlowestFirst };

/// Stack size of case threads when the minimum-stack variable does not give one.
inline constexpr std::size_t kDefaultStackSize = 2 * 1024 * 1024;

/// The settings of one run, filled once from the command line and environment, then read-only.
struct RunOptions {
  bool list = false;
  std::vector<std::string> filters;
  bool exact = false;
  std::vector<std::string> skip;
  IgnoredMode ignored_mode = IgnoredMode::Normal;
  bool exclude_expected_failures = false;
  bool run_tests = true;
  bool run_benchmarks = false;
  bool force_run_in_process = false;
  bool fail_fast = false;
  std::optional<std::string> logfile;
  bool no_capture = false;
  bool show_output = false;
  std::optional<std::size_t> test_threads;
  ColorMode color = ColorMode::Auto;
  ReportFormat format = ReportFormat::Pretty;
  bool shuffle = false;
  /// The seed of a shuffled run: the one given, else, for a run, the clock's (settings.hpp).
  std::optional<std::uint64_t> shuffle_seed;
  std::optional<TimeOptions> time_options;
  /// Present when this run is one shard of several.
  std::optional<Shard> shard;
  /// The durations the shards are balanced by, when a timings file was given; a run that is
  /// not sharded reads and checks the file but does not keep it.
  std::optional<CaseTimings> shard_timings;
  /// Runs only the selected cases whose latest record failed (after shard membership).
  bool rerun_failed = false;
  RecordedOrder recorded_order = RecordedOrder::Usual;
  /// Where a copy of the run's JUnit document goes, whatever the report format.
  std::optional<std::string> junit_file;
  /// The stack size of each case's thread.
  std::size_t case_stack_size = kDefaultStackSize;

  friend bool operator==(const RunOptions&, const RunOptions&) = default;
};

namespace result {
struct Ok {};
struct Failed {};
struct FailedWithMessage {
  std::string message;
};
struct Ignored {};
/// Median and spread (largest minus smallest sample) in nanoseconds; throughput 0 when unknown.
struct Bench {
  double median_ns = 0;
  double spread_ns = 0;
  double sum_ns = 0;
  std::uint64_t mib_per_second = 0;
};
struct TimedOut {};

/// Either failure kind, for the visits that tell a failure apart from the rest but not whether
/// it carries a message.
template <typename Kind>
concept AnyFailed = std::same_as<Kind, Failed> || std::same_as<Kind, FailedWithMessage>;
}  // namespace result

/// How one case ended.
using CaseResult = std::variant<result::Ok, result::Failed, result::FailedWithMessage,
                                result::Ignored, result::Bench, result::TimedOut>;

/// The outcome of one case, sent from its thread to the runner's thread.
struct CaseOutcome {
  std::uint64_t id = 0;
  CaseDescriptor descriptor;
  CaseResult result;
  std::optional<Duration> duration;
  std::string captured;
  /// How long the case ran, measured whatever the report shows: the records keep it.
  Duration ran{};
};

/// A case and its captured bytes, as the summary's lists keep them.
struct ReportedCase {
  CaseDescriptor descriptor;
  std::string captured;
};

/// The state of one run, owned by the engine and read by the reports.
struct RunSummary {
  std::uint64_t total = 0;
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  std::uint64_t ignored = 0;
  std::uint64_t measured = 0;
  std::uint64_t filtered_out = 0;
  std::optional<Duration> elapsed;
  /// The signal that interrupted the run; 0 when none did. An interrupted run never succeeds.
  int interrupted_by = 0;
  /// Whether passing cases are kept in `successes`: only a report that shows their output reads
  /// them, and a run of many cases would otherwise hold one for each.
  bool keeps_successes = true;
  std::vector<ReportedCase> successes;
  std::vector<ReportedCase> failures;
  std::vector<ReportedCase> ignored_list;
  std::vector<ReportedCase> time_failures;
};

/// The counts of one listing.
struct ListSummary {
  std::uint64_t tests = 0;
  std::uint64_t benchmarks = 0;
  std::uint64_t ignored = 0;
};

}  // namespace runner
