#pragma once

// The names of the environment variables the runner heeds; the settings read them
// (runner/settings/), the help and failure reports name them.

namespace runner {

/// Names of the runner's environment settings.
inline constexpr const char* kThreadsVar = "TARV_TEST_THREADS";
inline constexpr const char* kNoCaptureVar = "TARV_TEST_NOCAPTURE";
inline constexpr const char* kShuffleVar = "TARV_TEST_SHUFFLE";
inline constexpr const char* kShuffleSeedVar = "TARV_TEST_SHUFFLE_SEED";
inline constexpr const char* kTimeUnitVar = "TARV_TEST_TIME_UNIT";
inline constexpr const char* kTimeIntegrationVar = "TARV_TEST_TIME_INTEGRATION";
inline constexpr const char* kTimeDoctestVar = "TARV_TEST_TIME_DOCTEST";
inline constexpr const char* kUnstableVar = "TARV_TEST_UNSTABLE";
inline constexpr const char* kMinStackVar = "TARV_TEST_MIN_STACK";
inline constexpr const char* kBacktraceVar = "TARV_TEST_BACKTRACE";
/// The timings file that balances the shards of a sharded run by time.
inline constexpr const char* kTimingsVar = "TARV_TEST_TIMINGS";
/// A test knob: the grace, in milliseconds, between a process group's first signal and SIGKILL.
inline constexpr const char* kGraceVar = "TARV_TEST_GRACE_MS";
/// Names of the settings that keep and use the records of runs.
inline constexpr const char* kRecordsVar = "TARV_TEST_RECORDS";
inline constexpr const char* kWriteTimingsVar = "TARV_TEST_WRITE_TIMINGS";
inline constexpr const char* kRerunVar = "TARV_TEST_RERUN";
inline constexpr const char* kOrderVar = "TARV_TEST_ORDER";

/// Names of the variables through which a build system runs the executable as a test target.
inline constexpr const char* kTotalShardsVar = "TEST_TOTAL_SHARDS";
inline constexpr const char* kShardIndexVar = "TEST_SHARD_INDEX";
inline constexpr const char* kShardStatusFileVar = "TEST_SHARD_STATUS_FILE";
inline constexpr const char* kXmlOutputFileVar = "XML_OUTPUT_FILE";
inline constexpr const char* kPrematureExitFileVar = "TEST_PREMATURE_EXIT_FILE";
inline constexpr const char* kTestFilterVar = "TESTBRIDGE_TEST_ONLY";
inline constexpr const char* kUndeclaredOutputsVar = "TEST_UNDECLARED_OUTPUTS_DIR";

}  // namespace runner
