/*
 * Checks how command-line arguments and environment variables become a run's settings, and how a
 * shuffle seed is chosen. The settings tests go through the read helper, which hands read_settings
 * an argument list and a lookup over a map, so each case states its whole environment. The seed
 * tests mostly call shuffle_seed with a time of their own, which makes the expected number exact.
 * A result carries its kind, the settings, an error, a separate run refusal and text to show, and
 * the tests check which of these is filled for a given input.
 */
#include "runner/settings/settings.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace runner {
namespace {

using Env = std::map<std::string, std::string>;

// Puts a program name in front, since read_settings expects the list to begin with one. A name
// missing from the map yields nullopt, which keeps an unset variable distinct from one set to an
// empty string.
SettingsRead read(std::vector<std::string> arguments, const Env& env) {
  arguments.insert(arguments.begin(), "golden_tarv");
  return read_settings(arguments, [env](const std::string& name) -> std::optional<std::string> {
    const auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
  });
}

// The seed as text ("none" when the run has none), or the refusal's message.
std::string seed_at(const RunOptions& options, std::chrono::system_clock::time_point now) {
  const auto seed = shuffle_seed(options, now);
  // The refusal has to be ruled out first: std::get on the next line throws if the variant holds a
  // SettingError.
  if (const auto* refused = std::get_if<SettingError>(&seed)) return "refused: " + refused->message;
  const std::optional<std::uint64_t>& given = std::get<std::optional<std::uint64_t>>(seed);
  return given ? std::to_string(*given) : "none";
}

TEST(ShuffleSeed, GivenSeedWinsAndTurnsShufflingOn) {
  const std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
  RunOptions options;
  EXPECT_EQ(seed_at(options, now), "none");
  options.shuffle_seed = 7;
  EXPECT_EQ(seed_at(options, now), "7");
  // With both set, the result stays 7 and not the current time, so the clock is used only when no
  // seed was given.
  options.shuffle = true;
  EXPECT_EQ(seed_at(options, now), "7");
}

TEST(ShuffleSeed, ShufflingWithoutSeedTakesNanosecondsSince1970) {
  RunOptions options;
  options.shuffle = true;
  // 1,700,000,000 seconds are 1700000000000000000 ns, and the extra 123 ns show that the seed
  // keeps the clock's last digits. The sum is in nanoseconds, so this compiles only where
  // system_clock ticks at least that finely.
  const std::chrono::system_clock::time_point now{std::chrono::seconds(1'700'000'000) +
                                                  std::chrono::nanoseconds(123)};
  EXPECT_EQ(seed_at(options, now), "1700000000000000123");
  // At the epoch itself the seed is the number 0, which must not be confused with having no seed.
  EXPECT_EQ(seed_at(options, std::chrono::system_clock::time_point{}), "0");
}

TEST(ShuffleSeed, ClockBefore1970IsRefused) {
  RunOptions options;
  options.shuffle = true;
  // One second before the epoch gives a negative count, which an unsigned seed cannot represent.
  const std::chrono::system_clock::time_point before{-std::chrono::seconds(1)};
  auto seed = shuffle_seed(options, before);
  ASSERT_TRUE(std::holds_alternative<SettingError>(seed)) << "expected a refusal";
  const SettingError& refused = std::get<SettingError>(seed);
  EXPECT_EQ(refused.shown, SettingError::Shown::FailureReport);
  EXPECT_TRUE(refused.message.starts_with("Failed to get system time")) << refused.message;
}

TEST(ShuffleSeed, AShuffledRunTakesTheClockAndAListingDoesNot) {
  const SettingsRead run =
      read({"-Z", "unstable-options", "--shuffle"}, {{"TARV_TEST_UNSTABLE", "1"}});
  ASSERT_EQ(run.kind, CommandLineResult::Kind::Settings) << run.error.message;
  // The seed comes from the real clock here, so only its presence can be checked.
  EXPECT_NE(run.settings.options.shuffle_seed, std::nullopt);
  const SettingsRead listing =
      read({"-Z", "unstable-options", "--shuffle", "--list"}, {{"TARV_TEST_UNSTABLE", "1"}});
  EXPECT_EQ(listing.settings.options.shuffle_seed, std::nullopt);
}

TEST(Settings, ProcessWideValuesComeFromTheGivenEnvironment) {
  // The stack size is written with a leading plus sign, which is accepted: "+4194304" reads as
  // 4194304.
  const SettingsRead given = read({"--list"}, {{"TARV_TEST_MIN_STACK", "+4194304"},
                                               {"TARV_TEST_BACKTRACE", "full"},
                                               {"TEST_PREMATURE_EXIT_FILE", "/tmp/gone"}});
  EXPECT_EQ(given.kind, CommandLineResult::Kind::Settings);
  EXPECT_EQ(given.settings.options.case_stack_size, 4194304U);
  EXPECT_EQ(given.settings.backtrace, BacktraceStyle::Full);
  EXPECT_EQ(given.settings.premature_exit_file, "/tmp/gone");

  const SettingsRead unset = read({"--list"}, {});
  EXPECT_EQ(unset.settings.options.case_stack_size, kDefaultStackSize);
  EXPECT_EQ(unset.settings.backtrace, BacktraceStyle::Off);
  EXPECT_EQ(unset.settings.premature_exit_file, std::nullopt);
}

TEST(Settings, ARunTakesTheThreadCountAndGraceThatAListingLeavesUnread) {
  const Env env = {{"TARV_TEST_THREADS", "3"}, {"TARV_TEST_GRACE_MS", "250"}};
  const SettingsRead run = read({}, env);
  ASSERT_EQ(run.kind, CommandLineResult::Kind::Settings) << run.error.message;
  EXPECT_EQ(run.settings.options.test_threads, 3U);
  EXPECT_EQ(run.settings.grace, std::chrono::milliseconds(250));

  // An "x" as grace is refused in a run, as the table in the next test shows. Getting the defaults
  // back here therefore means the listing did not use the values.
  const SettingsRead listing =
      read({"--list"}, {{"TARV_TEST_THREADS", "x"}, {"TARV_TEST_GRACE_MS", "x"}});
  ASSERT_EQ(listing.kind, CommandLineResult::Kind::Settings) << listing.error.message;
  EXPECT_EQ(listing.settings.options.test_threads, std::nullopt);
  EXPECT_EQ(listing.settings.grace, kDefaultGrace);
}

TEST(Settings, EachRefusalKeepsHowItIsTold) {
  // The field placed_in is compared only for rows shown as a FailureReport; the ErrorLine rows
  // leave it empty.
  struct Row {
    std::vector<std::string> arguments;
    Env env;
    SettingError::Shown shown;
    std::string message;
    std::string_view placed_in;
  };
  const std::vector<Row> rows = {
      {{"--bogus"}, {}, SettingError::Shown::ErrorLine, "Unrecognized option: 'bogus'", ""},
      {{},
       {{"TEST_TOTAL_SHARDS", "2"}},
       SettingError::Shown::ErrorLine,
       "TEST_TOTAL_SHARDS is set but TEST_SHARD_INDEX is not; set both to run one shard.",
       ""},
      {{},
       {{"TARV_TEST_GRACE_MS", "x"}},
       SettingError::Shown::ErrorLine,
       "TARV_TEST_GRACE_MS is `x`, should be a whole number of milliseconds.",
       ""},
      {{},
       {{"TARV_TEST_THREADS", "0"}},
       SettingError::Shown::FailureReport,
       "TARV_TEST_THREADS is `0`, should be a positive integer.",
       "runner/settings/variables.cpp"},
      {{"-Zunstable-options"},
       {{"TARV_TEST_UNSTABLE", "1"}, {"TARV_TEST_SHUFFLE_SEED", "x"}},
       SettingError::Shown::FailureReport,
       "TARV_TEST_SHUFFLE_SEED is `x`, should be a number.",
       "runner/settings/option_derivation.cpp"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    const SettingsRead read_back = read(row.arguments, row.env);
    // A run's own settings are refused apart, to be told once the suite has prepared the run.
    const bool run_setting =
        row.env.contains("TARV_TEST_GRACE_MS") || row.env.contains("TARV_TEST_THREADS");
    ASSERT_EQ(read_back.kind,
              run_setting ? CommandLineResult::Kind::Settings : CommandLineResult::Kind::Error);
    // Asserted rather than expected, because the next line dereferences the optional, which is
    // undefined when it is empty.
    ASSERT_EQ(read_back.run_refused.has_value(), run_setting);
    const SettingError& refused = run_setting ? *read_back.run_refused : read_back.error;
    EXPECT_EQ(refused.shown, row.shown);
    EXPECT_EQ(refused.message, row.message);
    // The reported file is matched as exact text, so a row must change whenever the refusal comes
    // to name another file.
    if (row.shown == SettingError::Shown::FailureReport) {
      EXPECT_EQ(std::string_view(refused.where.file), row.placed_in);
    }
    // A refusal travels in its own field and adds nothing to the text held for printing.
    EXPECT_EQ(read_back.shown, "");
  }
}

TEST(Settings, HelpAndTheLogfileWarningAreHeldForTheEntry) {
  EXPECT_EQ(read({"--help"}, {}).kind, CommandLineResult::Kind::HelpShown);
  EXPECT_TRUE(read({"--help"}, {}).shown.starts_with("Usage: golden_tarv [OPTIONS]"));
  // One call yields both a warning and a run refusal, since a thread count of 0 is refused:
  // neither may displace the other.
  const SettingsRead warned = read({"--logfile", "x"}, {{"TARV_TEST_THREADS", "0"}});
  EXPECT_EQ(warned.shown, "warning: `--logfile` is deprecated");
  EXPECT_TRUE(warned.run_refused.has_value());
}

TEST(Settings, GraceIsRefusedBeforeTheThreadCount) {
  // Either value alone would be refused. Only one refusal is kept, so its message reveals which
  // variable was checked first.
  const SettingsRead both = read({}, {{"TARV_TEST_THREADS", "0"}, {"TARV_TEST_GRACE_MS", "x"}});
  ASSERT_TRUE(both.run_refused.has_value());
  EXPECT_EQ(both.run_refused->message,
            "TARV_TEST_GRACE_MS is `x`, should be a whole number of milliseconds.");
}

}  // namespace
}  // namespace runner
