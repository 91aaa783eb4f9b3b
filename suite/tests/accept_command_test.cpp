/*
 * Checks the text of the command that `overwrite_command` builds for running one case again with
 * its golden file overwritten. A table row supplies the case name, the program's path, the current
 * directory and a fake environment, and the result is compared as a whole string, so the order of
 * the variables, the spacing and the quoting all count. The test runs none of these commands.
 */
#include "suite/golden_files/accept_command.hpp"

#include <gtest/gtest.h>

#include <map>

#include "suite/settings/project_paths.hpp"
#include "testing/fake_environment.hpp"

namespace suite {
namespace {

TEST(OverwriteCommand, RunsTheCaseAloneAsTheDeveloperWouldTypeIt) {
  // This path depends on where the project was built, so the row that uses it cannot spell it out.
  // Naming the default tool must give the same command as leaving TARV_BINARY unset.
  const std::string default_tool = default_tool_path().string();
  const struct {
    const char* what;
    const char* case_name;
    const char* program;
    const char* current_dir;
    std::map<std::string, std::string> env;
    std::string command;
  } table[] = {
      {"from the project directory",
       "golden_list_empty",
       "/p/target/debug/golden_tarv",
       "/p",
       {},
       "TARV_GOLDEN=overwrite target/debug/golden_tarv --exact golden_list_empty"},
      {"from the build directory",
       "golden_setup",
       "/p/target/debug/golden_tarv",
       "/p/target/debug",
       {},
       "TARV_GOLDEN=overwrite ./golden_tarv --exact golden_setup"},
      {"from elsewhere",
       "golden_setup",
       "/p/target/debug/golden_tarv",
       "/p/tests",
       {},
       "TARV_GOLDEN=overwrite /p/target/debug/golden_tarv --exact golden_setup"},
      {"a path the shell would split",
       "golden_setup",
       "/my p/golden_tarv",
       "/tmp",
       {},
       "TARV_GOLDEN=overwrite '/my p/golden_tarv' --exact golden_setup"},
      {"a case name the shell would split",
       "odd name; it's",
       "/p/golden_tarv",
       "/p",
       {},
       "TARV_GOLDEN=overwrite ./golden_tarv --exact 'odd name; it'\\''s'"},
      {"another tool",
       "golden_setup",
       "/p/golden_tarv",
       "/p",
       {{"TARV_BINARY", "/opt/tarv 2/tarv"}},
       "TARV_BINARY='/opt/tarv 2/tarv' TARV_GOLDEN=overwrite ./golden_tarv --exact golden_setup"},
      {"the default tool named",
       "golden_setup",
       "/p/golden_tarv",
       "/p",
       {{"TARV_BINARY", default_tool}},
       "TARV_GOLDEN=overwrite ./golden_tarv --exact golden_setup"},
      {"an empty tool path",
       "golden_setup",
       "/p/golden_tarv",
       "/p",
       {{"TARV_BINARY", ""}},
       "TARV_BINARY='' TARV_GOLDEN=overwrite ./golden_tarv --exact golden_setup"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    // The lookup keeps unset apart from empty: a row with no entry leaves TARV_BINARY out of the
    // command, while an entry holding "" must come out as TARV_BINARY=''.
    EXPECT_EQ(overwrite_command(row.case_name, row.program, row.current_dir,
                                runner::test_support::environment_of(row.env)("TARV_BINARY")),
              row.command);
  }
}

}  // namespace
}  // namespace suite
