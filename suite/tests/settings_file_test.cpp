/*
 * Compares the settings text byte for byte, so key order and the absence of spaces count as much
 * as the values.
 */
#include "suite/homes/settings_file.hpp"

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
  EXPECT_EQ(
      settings_json("/h\xC3\xA9/tarv"),
      "{\"env\":{\"TARV\":\"/h\xC3\xA9/tarv\",\"LIVE\":\"/h\xC3\xA9/tarv live\"},\"hooks\":{}}");
}

}  // namespace
}  // namespace suite
