#include "suite/transcripts/placeholders.hpp"

#include <gtest/gtest.h>

#include <string>

namespace suite {
namespace {

TEST(Placeholders, ReplaceTheHomeAndTheToolInEveryFormTheyArePrinted) {
  const Placeholders placeholders("/tmp/.tmpAB12", "/opt/tarv/bin/tarv");
  const struct {
    std::string actual;
    std::string replaced;
  } table[] = {
      {"created /tmp/.tmpAB12/sessions", "created @CASE_HOME@/sessions"},
      {"tool: /opt/tarv/bin/tarv", "tool: @TARV_BINARY@"},
      {"{\"home\":\"\\/tmp\\/.tmpAB12\"}", "{\"home\":\"@CASE_HOME@\"}"},
      {"/tmp/.tmpAB12 and /tmp/.tmpAB12", "@CASE_HOME@ and @CASE_HOME@"},
      {"/tmp/.tmpAB1 is another place", "/tmp/.tmpAB1 is another place"},
      {"nothing of either", "nothing of either"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.actual);
    EXPECT_EQ(placeholders.replace_in(row.actual), row.replaced);
  }
}

TEST(Placeholders, ALongerValueHoldingTheOtherIsReplacedWhole) {
  const Placeholders tool_in_home("/tmp/h", "/tmp/h/bin/tarv");
  EXPECT_EQ(tool_in_home.replace_in("/tmp/h/bin/tarv in /tmp/h"), "@TARV_BINARY@ in @CASE_HOME@");
  const Placeholders home_below_tool("/opt/tarv/home", "/opt/tarv");
  EXPECT_EQ(home_below_tool.replace_in("/opt/tarv/home /opt/tarv"), "@CASE_HOME@ @TARV_BINARY@");
}

TEST(Placeholders, PathsWithBackslashesQuotesAndControlsHaveTheirOtherForms) {
  // A backslash is part of a name on this platform; a tool may still print it as a slash, and
  // JSON doubles it.
  const Placeholders placeholders("/tmp/we\\ird \"home\"\t", "");
  const struct {
    std::string actual;
    std::string replaced;
  } table[] = {
      {"/tmp/we\\ird \"home\"\t!", "@CASE_HOME@!"},
      {"/tmp/we/ird \"home\"\t!", "@CASE_HOME@!"},
      {R"("/tmp/we\\ird \"home\"\t")", R"("@CASE_HOME@")"},
      {R"("\/tmp\/we\\ird \"home\"\t")", R"("@CASE_HOME@")"},
      {R"("/tmp/we/ird \"home\"\t")", R"("@CASE_HOME@")"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.actual);
    EXPECT_EQ(placeholders.replace_in(row.actual), row.replaced);
  }
}

TEST(Placeholders, AnEmptyValueStandsForNothing) {
  const Placeholders placeholders("", "");
  EXPECT_EQ(placeholders.replace_in("any text"), "any text");
}

}  // namespace
}  // namespace suite
