/*
 * Checks how the environment variables for recorded runs turn into settings, and which directory
 * the records go to. The settings tests go through read, which hands a command line and a made-up
 * environment to read_settings, and they check the kind of the result before its contents. The
 * last test calls records_directory directly with hand-built settings and an executable path.
 */
#include "runner/settings/records_settings.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runner/settings/settings.hpp"
#include "testing/fake_environment.hpp"

namespace runner {
namespace {

using Env = std::map<std::string, std::string>;

SettingsRead read(std::vector<std::string> arguments, Env env) {
  // The program's name takes the first place, as in argv, so a test lists just the arguments after
  // it.
  arguments.insert(arguments.begin(), "golden_tarv");
  return read_settings(arguments, test_support::environment_of(std::move(env)));
}

TEST(RecordsSettings, ValuesAreTakenAndEmptyOnesCountAsUnset) {
  const SettingsRead taken = read({}, {{"TARV_TEST_RECORDS", "/r"},
                                       {"TEST_UNDECLARED_OUTPUTS_DIR", "/out"},
                                       {"TARV_TEST_WRITE_TIMINGS", "t.jsonl"},
                                       {"TARV_TEST_RERUN", "failed"},
                                       {"TARV_TEST_ORDER", "slowest-first"}});
  ASSERT_EQ(taken.kind, CommandLineResult::Kind::Settings);
  EXPECT_EQ(taken.settings.records, (RecordsSettings{"/r", "/out", "t.jsonl"}));
  EXPECT_TRUE(taken.settings.options.rerun_failed);
  EXPECT_EQ(taken.settings.options.recorded_order, RecordedOrder::SlowestFirst);

  const SettingsRead empty = read({}, {{"TARV_TEST_RECORDS", ""},
                                       {"TARV_TEST_WRITE_TIMINGS", ""},
                                       {"TARV_TEST_RERUN", ""},
                                       {"TARV_TEST_ORDER", ""}});
  ASSERT_EQ(empty.kind, CommandLineResult::Kind::Settings);
  EXPECT_EQ(empty.settings.records, RecordsSettings{});
  // A read with no variables at all is the yardstick, so an empty value must leave the options as
  // a missing variable does, whatever the defaults are.
  EXPECT_EQ(empty.settings.options, read({}, {}).settings.options);
}

TEST(RecordsSettings, AValueThatCannotBeUsedIsAnErrorLineNamingTheVariable) {
  struct Row {
    std::vector<std::string> arguments;
    Env env;
    std::string message;
  };
  // The first two rows hold words that are not accepted. In the other four the order is a valid
  // word but clashes with a shuffle, and the message names what asked for the shuffle: the flag as
  // typed, or the variable.
  const std::vector<Row> rows = {
      {{}, {{"TARV_TEST_RERUN", "all"}}, "TARV_TEST_RERUN is `all`, should be failed (or unset)."},
      {{},
       {{"TARV_TEST_ORDER", "fastest-first"}},
       "TARV_TEST_ORDER is `fastest-first`, should be one of failed-first, slowest-first."},
      {{"--shuffle", "-Zunstable-options"},
       {{"TARV_TEST_UNSTABLE", "1"}, {"TARV_TEST_ORDER", "failed-first"}},
       "TARV_TEST_ORDER=failed-first cannot be combined with --shuffle: a shuffled run takes the "
       "shuffle's order."},
      {{"--shuffle-seed", "3", "-Zunstable-options"},
       {{"TARV_TEST_UNSTABLE", "1"}, {"TARV_TEST_ORDER", "slowest-first"}},
       "TARV_TEST_ORDER=slowest-first cannot be combined with --shuffle-seed: a shuffled run "
       "takes the shuffle's order."},
      {{"-Zunstable-options"},
       {{"TARV_TEST_UNSTABLE", "1"},
        {"TARV_TEST_SHUFFLE", "1"},
        {"TARV_TEST_ORDER", "failed-first"}},
       "TARV_TEST_ORDER=failed-first cannot be combined with TARV_TEST_SHUFFLE: a shuffled run "
       "takes the shuffle's order."},
      {{"-Zunstable-options"},
       {{"TARV_TEST_UNSTABLE", "1"},
        {"TARV_TEST_SHUFFLE_SEED", "9"},
        {"TARV_TEST_ORDER", "slowest-first"}},
       "TARV_TEST_ORDER=slowest-first cannot be combined with TARV_TEST_SHUFFLE_SEED: a shuffled "
       "run takes the shuffle's order."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    const SettingsRead refused = read(row.arguments, row.env);
    ASSERT_EQ(refused.kind, CommandLineResult::Kind::Error);
    EXPECT_EQ(refused.error.shown, SettingError::Shown::ErrorLine);
    EXPECT_EQ(refused.error.message, row.message);
  }
}

TEST(RecordsSettings, AListingReadsNoneOfThem) {
  // `all` is refused as a rerun value in the test above; with --list it gets through, so a listing
  // still works under variables that a run would reject.
  const SettingsRead listing =
      read({"--list"}, {{"TARV_TEST_RERUN", "all"}, {"TARV_TEST_ORDER", "x"}});
  EXPECT_EQ(listing.kind, CommandLineResult::Kind::Settings);
}

TEST(RecordsPlace, TheVariableThenTheBuildSystemsOutputsThenBesideTheExecutable) {
  const std::filesystem::path exe = "/build/bin/golden_tarv";
  EXPECT_EQ(records_directory(RecordsSettings{"/r", "/out", {}}, exe), "/r");
  // The executable's file name plus `.records` is appended to the outputs directory, while the
  // variable's `/r` above is used as it stands.
  EXPECT_EQ(records_directory(RecordsSettings{{}, "/out", {}}, exe), "/out/golden_tarv.records");
  EXPECT_EQ(records_directory(RecordsSettings{}, exe), "/build/bin/golden_tarv.records");
  // With no directory set and an empty executable path there is nothing to build a place from, so
  // the answer is nullopt. The variable alone is enough, as the next line shows.
  EXPECT_EQ(records_directory(RecordsSettings{}, ""), std::nullopt);
  EXPECT_EQ(records_directory(RecordsSettings{"/r", {}, {}}, ""), "/r");
}

}  // namespace
}  // namespace runner
