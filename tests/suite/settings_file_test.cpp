/*
 * Pins the settings writer's output byte for byte, so a change in key order, spacing or escape
 * form fails here.
 */
#include "tests/suite/settings_file.hpp"

#include <gtest/gtest.h>

namespace suite {
namespace {

TEST(SettingsFile, IsCompactJsonNamingTheToolTwice) {
  EXPECT_EQ(
      settings_json("/p/target/debug/tarv"),
      R"({"env":{"TARV":"/p/target/debug/tarv","LIVE":"/p/target/debug/tarv live"},"hooks":{}})");
}

TEST(SettingsFile, EscapesQuotesBackslashesAndControlCharactersOfThePath) {
  EXPECT_EQ(
      settings_json("/a \"b\"\\c\n\x01/tarv"),
      R"({"env":{"TARV":"/a \"b\"\\c\n\u0001/tarv","LIVE":"/a \"b\"\\c\n\u0001/tarv live"},"hooks":{}})");
}

TEST(SettingsFile, LeavesNonAsciiTextAsItIs) {
  EXPECT_EQ(json_escape("/h\xC3\xA9/\xEF\xBF\xBD"), "/h\xC3\xA9/\xEF\xBF\xBD");
}

}  // namespace
}  // namespace suite
