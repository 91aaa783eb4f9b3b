/*
 * Feeds made-up environments to read_suite_settings and checks what comes back: either a
 * SuiteSettings or a message that refuses the environment. Each test hands over the variables it
 * needs as a map and leaves out those that should count as unset. The current directory is the
 * real one, and relative paths are expected to be resolved against it. Successful reads are
 * checked field by field or against a default-constructed SuiteSettings, and refusals by their
 * exact text.
 */
#include "suite/settings/suite_settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "testing/fake_environment.hpp"

namespace suite {
namespace {

// An empty environment must read the same as SuiteSettings{}. The checks after that pin the
// defaults themselves, since a changed default would alter both sides of the comparison and go
// unnoticed.
TEST(SuiteSettings, UnsetVariablesGiveTheDefaults) {
  const auto read = read_suite_settings(runner::test_support::environment_of({}));
  ASSERT_TRUE(std::holds_alternative<SuiteSettings>(read));
  EXPECT_EQ(std::get<SuiteSettings>(read), SuiteSettings{});
  EXPECT_EQ(SuiteSettings{}.golden, GoldenMode::Check);
  EXPECT_EQ(SuiteSettings{}.keep_homes, KeepHomes::Never);
  EXPECT_FALSE(SuiteSettings{}.tool_timeout.has_value());
  EXPECT_EQ(SuiteSettings{}.tool_output_limit, 64u * 1024 * 1024);
  EXPECT_FALSE(SuiteSettings{}.tool.has_value());
}

// The tool is resolved once, against the directory the suite starts in, and kept as named
// otherwise: a backslash is part of a name here.
TEST(SuiteSettings, TarvBinaryIsMadeAbsoluteAgainstTheCurrentDirectory) {
  const std::filesystem::path here = std::filesystem::current_path();
  // Only a relative path gets the current directory in front, and "../tarv" keeps its dots. An
  // empty value gives a path that is set but empty, unlike the unset variable of the defaults
  // test.
  const struct {
    const char* value;
    std::filesystem::path tool;
  } table[] = {
      {"/opt/other/tarv", "/opt/other/tarv"}, {"tarv", here / "tarv"},
      {"build/tarv", here / "build/tarv"},    {"../tarv", here / "../tarv"},
      {"/opt/a\\b/tarv", "/opt/a\\b/tarv"},   {"", ""},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.value);
    const auto read =
        read_suite_settings(runner::test_support::environment_of({{"TARV_BINARY", row.value}}));
    // googletest evaluates the streamed part only when the check fails, and then the result does
    // hold the message, so std::get does not throw.
    ASSERT_TRUE(std::holds_alternative<SuiteSettings>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<SuiteSettings>(read).tool, row.tool);
    // The command that accepts a result names the tool as the user did.
    EXPECT_EQ(std::get<SuiteSettings>(read).tool_as_given, row.value);
  }
}

// Taken as unset, such a value would check the default build and could pass for the one named.
TEST(SuiteSettings, TarvBinaryThatIsNotUtf8IsRefusedWhereOtherSettingsCountAsUnset) {
  // The refusal shows the bad byte FF as U+FFFD, the bytes EF BF BD, so the message itself is
  // valid UTF-8.
  const auto refused = read_suite_settings(
      runner::test_support::environment_of({{"TARV_BINARY", "/opt/\xFF/tarv"}}));
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_EQ(std::get<std::string>(refused),
            "TARV_BINARY is `/opt/\xEF\xBF\xBD/tarv`, should be a path in valid UTF-8.");
  // The same byte in these two variables is no error: the result equals the defaults, as if
  // neither had been set.
  const auto unset = read_suite_settings(runner::test_support::environment_of(
      {{"TARV_GOLDEN", "\xFF"}, {"TARV_TOOL_TIMEOUT", "\xFF"}}));
  ASSERT_TRUE(std::holds_alternative<SuiteSettings>(unset)) << std::get<std::string>(unset);
  EXPECT_EQ(std::get<SuiteSettings>(unset), SuiteSettings{});
}

// The values here differ from the defaults, so a variable that was ignored would show. The timeout
// also shows that a leading plus sign is accepted: "+30" gives 30 seconds.
TEST(SuiteSettings, EachVariableSetsItsSetting) {
  const auto read = read_suite_settings(
      runner::test_support::environment_of({{"TARV_GOLDEN", "overwrite"},
                                            {"TARV_KEEP_HOMES", "failed"},
                                            {"TARV_TOOL_TIMEOUT", "+30"},
                                            {"TARV_TOOL_OUTPUT_LIMIT", "4096"}}));
  ASSERT_TRUE(std::holds_alternative<SuiteSettings>(read)) << std::get<std::string>(read);
  const SuiteSettings& settings = std::get<SuiteSettings>(read);
  EXPECT_EQ(settings.golden, GoldenMode::Overwrite);
  EXPECT_EQ(settings.keep_homes, KeepHomes::Failed);
  EXPECT_EQ(settings.tool_timeout, std::chrono::seconds(30));
  EXPECT_EQ(settings.tool_output_limit, 4096u);
  EXPECT_EQ(std::get<SuiteSettings>(
                read_suite_settings(runner::test_support::environment_of({{"TARV_GOLDEN", "new"}})))
                .golden,
            GoldenMode::New);
  EXPECT_EQ(std::get<SuiteSettings>(read_suite_settings(runner::test_support::environment_of(
                                        {{"TARV_KEEP_HOMES", "always"}})))
                .keep_homes,
            KeepHomes::Always);
}

// Read alone, 250 gives 250 ms; with TARV_TOOL_TIMEOUT at 30 as well, the result is still 250 ms,
// not 30 s.
TEST(SuiteSettings, TestKnobGivesTheTimeoutInMillisecondsAndWins) {
  const auto alone = read_suite_settings(
      runner::test_support::environment_of({{"TARV_TEST_TOOL_TIMEOUT_MS", "250"}}));
  ASSERT_TRUE(std::holds_alternative<SuiteSettings>(alone)) << std::get<std::string>(alone);
  EXPECT_EQ(std::get<SuiteSettings>(alone).tool_timeout, std::chrono::milliseconds(250));
  const auto both = read_suite_settings(runner::test_support::environment_of(
      {{"TARV_TOOL_TIMEOUT", "30"}, {"TARV_TEST_TOOL_TIMEOUT_MS", "250"}}));
  ASSERT_TRUE(std::holds_alternative<SuiteSettings>(both)) << std::get<std::string>(both);
  EXPECT_EQ(std::get<SuiteSettings>(both).tool_timeout, std::chrono::milliseconds(250));
}

TEST(SuiteSettings, HomesDirectoryIsTheTestTargetsOwnElseTmpdirElseTmp) {
  const std::filesystem::path here = std::filesystem::current_path();
  // TEST_TMPDIR wins over TMPDIR when both are set, and /tmp is the fallback. A relative value is
  // joined to the current directory: "relative" gives here/relative.
  const struct {
    std::map<std::string, std::string> env;
    std::filesystem::path temp_dir;
  } table[] = {
      {{}, "/tmp"},
      {{{"TMPDIR", "/data/tmp"}}, "/data/tmp"},
      {{{"TMPDIR", "/tmp"}, {"TEST_TMPDIR", "/bazel/tmp"}}, "/bazel/tmp"},
      {{{"TMPDIR", "relative"}}, here / "relative"},
      // Not a path the homes could be named in: as if unset.
      {{{"TMPDIR", "/data/\xff"}}, "/tmp"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.temp_dir);
    const auto read = read_suite_settings(runner::test_support::environment_of(row.env));
    ASSERT_TRUE(std::holds_alternative<SuiteSettings>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<SuiteSettings>(read).temp_dir, row.temp_dir);
  }
}

// PATH always, then what TARV_PASS_ENV names in its order; a name that is not set is not
// passed, and a value goes as it is, whatever its bytes.
TEST(SuiteSettings, TranscriptsTakePathAndTheVariablesTarvPassEnvNames) {
  // MISSING is named but not set, so it drops out without an error and leaves no empty entry. An
  // entry is name=value, and the value may hold an equals sign itself: _X1 with a value starting
  // a=b becomes an entry starting _X1=a=b. An empty list is allowed and leaves just PATH.
  const struct {
    const char* what;
    std::map<std::string, std::string> env;
    std::vector<std::string> passed;
  } table[] = {
      {"nothing set", {}, {}},
      {"PATH alone", {{"PATH", "/usr/bin:/bin"}}, {"PATH=/usr/bin:/bin"}},
      {"names in their order",
       {{"PATH", "/bin"},
        {"TARV_PASS_ENV", "http_proxy,MISSING,_X1"},
        {"http_proxy", "http://proxy:3128"},
        {"_X1", "a=b\xFF"}},
       {"PATH=/bin", "http_proxy=http://proxy:3128", "_X1=a=b\xFF"}},
      {"an empty list", {{"TARV_PASS_ENV", ""}, {"PATH", "/bin"}}, {"PATH=/bin"}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    const auto read = read_suite_settings(runner::test_support::environment_of(row.env));
    ASSERT_TRUE(std::holds_alternative<SuiteSettings>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<SuiteSettings>(read).transcript_passed, row.passed);
  }
}

TEST(SuiteSettings, MalformedValuesAreRefusedWithTheVariableAndWhatItTakes) {
  // The rows cover wrong case ("Overwrite"), an empty mode, zero, a fraction, a unit, a negative
  // number and a number far beyond 64 bits, which must be refused and not wrapped. For
  // TARV_PASS_ENV, an empty name is refused at the start, middle or end of the list, as is a name
  // that starts with a digit or holds a hyphen. A well-formed name is still refused if the suite
  // sets it itself or if a shell would run the file it names.
  const struct {
    const char* variable;
    const char* value;
    const char* message;
  } table[] = {
      {"TARV_GOLDEN", "0", "TARV_GOLDEN is `0`, should be one of check, overwrite, new."},
      {"TARV_GOLDEN", "Overwrite",
       "TARV_GOLDEN is `Overwrite`, should be one of check, overwrite, new."},
      {"TARV_GOLDEN", "", "TARV_GOLDEN is ``, should be one of check, overwrite, new."},
      {"TARV_KEEP_HOMES", "yes",
       "TARV_KEEP_HOMES is `yes`, should be one of never, failed, always."},
      {"TARV_TOOL_TIMEOUT", "0",
       "TARV_TOOL_TIMEOUT is `0`, should be a positive whole number of seconds."},
      {"TARV_TOOL_TIMEOUT", "1.5",
       "TARV_TOOL_TIMEOUT is `1.5`, should be a positive whole number of seconds."},
      {"TARV_TOOL_TIMEOUT", "10s",
       "TARV_TOOL_TIMEOUT is `10s`, should be a positive whole number of seconds."},
      {"TARV_TEST_TOOL_TIMEOUT_MS", "0",
       "TARV_TEST_TOOL_TIMEOUT_MS is `0`, should be a positive whole number of milliseconds."},
      {"TARV_TOOL_OUTPUT_LIMIT", "-1",
       "TARV_TOOL_OUTPUT_LIMIT is `-1`, should be a positive whole number of bytes."},
      {"TARV_TOOL_OUTPUT_LIMIT", "99999999999999999999999",
       "TARV_TOOL_OUTPUT_LIMIT is `99999999999999999999999`, should be a positive whole number "
       "of bytes."},
      {"TARV_PASS_ENV", "A,,B",
       "TARV_PASS_ENV is `A,,B`, should be a comma-separated list of variable names."},
      {"TARV_PASS_ENV", "1X",
       "TARV_PASS_ENV is `1X`, should be a comma-separated list of variable names."},
      {"TARV_PASS_ENV", "A,",
       "TARV_PASS_ENV is `A,`, should be a comma-separated list of variable names."},
      {"TARV_PASS_ENV", "A-B",
       "TARV_PASS_ENV is `A-B`, should be a comma-separated list of variable names."},
      {"TARV_PASS_ENV", ",A",
       "TARV_PASS_ENV is `,A`, should be a comma-separated list of variable names."},
      {"TARV_PASS_ENV", "LANG,HOME",
       "TARV_PASS_ENV is `LANG,HOME`, should not name HOME, which the suite gives every "
       "transcript itself."},
      {"TARV_PASS_ENV", "USERPROFILE",
       "TARV_PASS_ENV is `USERPROFILE`, should not name USERPROFILE, which the suite gives every "
       "transcript itself."},
      {"TARV_PASS_ENV", "FYR_HOME",
       "TARV_PASS_ENV is `FYR_HOME`, should not name FYR_HOME, which the suite gives every "
       "transcript itself."},
      {"TARV_PASS_ENV", "TARV",
       "TARV_PASS_ENV is `TARV`, should not name TARV, which the suite gives every transcript "
       "itself."},
      {"TARV_PASS_ENV", "LIVE",
       "TARV_PASS_ENV is `LIVE`, should not name LIVE, which the suite gives every transcript "
       "itself."},
      {"TARV_PASS_ENV", "PATH",
       "TARV_PASS_ENV is `PATH`, should not name PATH, which the suite gives every transcript "
       "itself."},
      {"TARV_PASS_ENV", "BASH_ENV",
       "TARV_PASS_ENV is `BASH_ENV`, should not name BASH_ENV, which would run a file in every "
       "transcript's shell."},
      {"TARV_PASS_ENV", "A,ENV",
       "TARV_PASS_ENV is `A,ENV`, should not name ENV, which would run a file in every "
       "transcript's shell."},
  };
  for (const auto& row : table) {
    // Variables repeat across rows, so the trace gives the value as well.
    SCOPED_TRACE(std::string(row.variable) + "=" + row.value);
    // Each row sets one variable and leaves the others unset, so the message can come from that
    // variable alone.
    const auto read =
        read_suite_settings(runner::test_support::environment_of({{row.variable, row.value}}));
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    // For "LANG,HOME" the message quotes the whole value but names HOME, the one name at fault.
    EXPECT_EQ(std::get<std::string>(read), row.message);
  }
}

}  // namespace
}  // namespace suite
