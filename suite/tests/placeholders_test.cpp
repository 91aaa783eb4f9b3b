/*
 * Checks that the paths of a test case's home and of the tool are replaced by @CASE_HOME@ and
 * @TARV_BINARY@ in printed text. Each test builds a Placeholders from the two paths and compares
 * replace_in with a table of lines, mostly through expect_replacements. Covered are the forms a
 * path may be printed in, where a path begins and ends, links that resolve elsewhere, and one path
 * lying inside the other.
 */
#include "suite/transcripts/placeholders.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/scratch_dir.hpp"

namespace suite {
namespace {

namespace fs = std::filesystem;

struct Replacement {
  std::string actual;
  std::string replaced;
};

// One Placeholders serves the whole table, so a row also shows that earlier calls left nothing
// behind that changes its result.
void expect_replacements(const Placeholders& placeholders, const std::vector<Replacement>& table) {
  for (const Replacement& row : table) {
    SCOPED_TRACE(row.actual);
    EXPECT_EQ(placeholders.replace_in(row.actual), row.replaced);
  }
}

TEST(Placeholders, ReplaceTheHomeAndTheToolInEveryFormTheyArePrinted) {
  // The third row is JSON with its slashes escaped as \/, and the whole escaped path becomes one
  // placeholder. The path in the fifth row is one character shorter than the home and stays.
  expect_replacements(Placeholders("/tmp/.tmpAB12", "/opt/tarv/bin/tarv"),
                      {
                          {"created /tmp/.tmpAB12/sessions", "created @CASE_HOME@/sessions"},
                          {"tool: /opt/tarv/bin/tarv", "tool: @TARV_BINARY@"},
                          {"{\"home\":\"\\/tmp\\/.tmpAB12\"}", "{\"home\":\"@CASE_HOME@\"}"},
                          {"/tmp/.tmpAB12 and /tmp/.tmpAB12", "@CASE_HOME@ and @CASE_HOME@"},
                          {"/tmp/.tmpAB1 is another place", "/tmp/.tmpAB1 is another place"},
                          {"nothing of either", "nothing of either"},
                      });
}

// A value stands only for a whole path: what a name goes on with, or what comes before it in a
// longer one, is another file.
TEST(Placeholders, AValueIsReplacedOnlyWhereItIsAWholePath) {
  expect_replacements(Placeholders("/tmp/h", "/opt/t/tarv"),
                      {
                          {"/tmp/h", "@CASE_HOME@"},
                          {"/tmp/h/x", "@CASE_HOME@/x"},
                          {"file:///tmp/h/x", "file://@CASE_HOME@/x"},
                          {"\"/tmp/h\"", "\"@CASE_HOME@\""},
                          {"(/tmp/h) /tmp/h:/bin", "(@CASE_HOME@) @CASE_HOME@:/bin"},
                          {"made /tmp/h.", "made @CASE_HOME@."},
                          {"made /tmp/h...", "made @CASE_HOME@..."},
                          {"/tmp/h2", "/tmp/h2"},
                          {"/tmp/h-old /tmp/h_x", "/tmp/h-old /tmp/h_x"},
                          {"/tmp/h.bak", "/tmp/h.bak"},
                          {"/var/tmp/h", "/var/tmp/h"},
                          {"x/tmp/h .../tmp/h -/tmp/h", "x/tmp/h .../tmp/h -/tmp/h"},
                          {"\\/var\\/tmp\\/h", "\\/var\\/tmp\\/h"},
                          {"\"\\/tmp\\/h\\/x\"", "\"@CASE_HOME@\\/x\""},
                          {"/opt/t/tarv.sh /opt/t/tarv", "/opt/t/tarv.sh @TARV_BINARY@"},
                      });
}

// A program that prints where it is after `cd`, `pwd -P`, `realpath` or `readlink -f` prints
// the path resolved, not as it was given.
TEST(Placeholders, EveryPathIsAlsoReplacedAsTheShellAndTheSystemResolveIt) {
  const runner::test_support::ScratchDir scratch;
  // The scratch directory may itself lie behind a link, so the expected paths are built from its
  // resolved form.
  const fs::path root = fs::canonical(scratch.path());
  fs::create_directories(root / "real/sub");
  fs::create_directories(root / "real/home");
  fs::create_directory_symlink(root / "real", root / "link");
  // The tool is never run here; an empty file is enough for the link to resolve to something.
  std::ofstream(root / "real/tarv") << "";
  fs::create_symlink(root / "real/tarv", root / "tool-link");
  const std::string real = (root / "real").string();
  std::string escaped_home = (root / "real/home").string();
  // Builds the home as JSON with escaped slashes. Stepping by 2 passes the inserted backslash and
  // the slash behind it; a smaller step would find the same slash again without end.
  for (std::size_t at = 0; (at = escaped_home.find('/', at)) != std::string::npos; at += 2) {
    escaped_home.insert(at, "\\");
  }
  // The home given as link/sub/../home/ has two resolved forms: dropping sub/.. by text, as a
  // shell does, gives link/home, and following the link gives real/home. Both must be replaced
  // along with the path as given, and the trailing slash must not be required.
  expect_replacements(Placeholders(root / "link/sub/../home/", root / "tool-link"),
                      {
                          {(root / "link/sub/../home/notes").string(), "@CASE_HOME@/notes"},
                          {(root / "link/home").string(), "@CASE_HOME@"},
                          {real + "/home", "@CASE_HOME@"},
                          {"\"" + escaped_home + "\"", "\"@CASE_HOME@\""},
                          {(root / "tool-link").string() + " is " + real + "/tarv",
                           "@TARV_BINARY@ is @TARV_BINARY@"},
                          {real + "/home2", real + "/home2"},
                      });
}

TEST(Placeholders, ALongerValueHoldingTheOtherIsReplacedWhole) {
  // The tool's path begins with the home, so replacing the home first would leave
  // @CASE_HOME@/bin/tarv. The longer value has to win.
  const Placeholders tool_in_home("/tmp/h", "/tmp/h/bin/tarv");
  EXPECT_EQ(tool_in_home.replace_in("/tmp/h/bin/tarv in /tmp/h"), "@TARV_BINARY@ in @CASE_HOME@");
  // The longer value is no whole path here: the shorter one still is.
  EXPECT_EQ(tool_in_home.replace_in("/tmp/h/bin/tarv2"), "@CASE_HOME@/bin/tarv2");
  // The nesting is reversed here, so a fixed order of tool before home would fail: length decides,
  // not which of the two it is.
  const Placeholders home_below_tool("/opt/tarv/home", "/opt/tarv");
  EXPECT_EQ(home_below_tool.replace_in("/opt/tarv/home /opt/tarv"), "@CASE_HOME@ @TARV_BINARY@");
}

// The raw string rows hold the path as JSON prints it, with the quotes as \" and the tab as the
// two characters \t, where the first two rows contain a real tab. The forms also combine: the
// fourth row has both escaped slashes and a doubled backslash.
TEST(Placeholders, PathsWithBackslashesQuotesAndControlsHaveTheirOtherForms) {
  // A backslash is part of a name on this platform; a tool may still print it as a slash, and
  // JSON doubles it.
  expect_replacements(Placeholders("/tmp/we\\ird \"home\"\t", ""),
                      {
                          {"/tmp/we\\ird \"home\"\t!", "@CASE_HOME@!"},
                          {"/tmp/we/ird \"home\"\t!", "@CASE_HOME@!"},
                          {R"("/tmp/we\\ird \"home\"\t")", R"("@CASE_HOME@")"},
                          {R"("\/tmp\/we\\ird \"home\"\t")", R"("@CASE_HOME@")"},
                          {R"("/tmp/we/ird \"home\"\t")", R"("@CASE_HOME@")"},
                      });
}

TEST(Placeholders, AnEmptyValueStandsForNothing) {
  const Placeholders placeholders("", "");
  EXPECT_EQ(placeholders.replace_in("any text"), "any text");
}

}  // namespace
}  // namespace suite
