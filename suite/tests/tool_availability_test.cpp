/*
 * Checks the warning for a tool path that cannot be run, using real files in a scratch directory:
 * nothing comes back for an unset or runnable tool, else a line with the path and the reason.
 */
#include "suite/tool_runs/tool_availability.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "testing/fake_tools.hpp"
#include "testing/scratch_dir.hpp"

namespace suite {
namespace {

using runner::test_support::ScratchDir;
using runner::test_support::write_script;

TEST(ToolAvailability, WarnsOnceAboutAToolPathThatCannotBeExecuted) {
  const ScratchDir dir;
  const std::string runnable = write_script(dir.path(), "tarv", "exit 0").string();
  const std::string unexecutable = write_script(dir.path(), "plain", "exit 0").string();
  chmod(unexecutable.c_str(), 0644);
  const std::string missing = (dir.path() / "missing").string();
  // A directory normally has execute bits too, so those bits alone would not rule it out.
  const std::string directory = dir.path().string();
  const std::string start = "warning: TARV_BINARY names \"";
  const std::string middle = "\", which cannot be executed: ";
  // The optional key keeps an unset variable apart from an empty one: the first gives no warning,
  // the second is reported as a missing file.
  const std::map<std::optional<std::string>, std::optional<std::string>> table = {
      {std::nullopt, std::nullopt},
      {runnable, std::nullopt},
      {missing, start + missing + middle + "No such file or directory\n"},
      {directory, start + directory + middle + "not a regular file\n"},
      {"", start + middle + "No such file or directory\n"},
  };
  for (const auto& [value, warning] : table) {
    SCOPED_TRACE(value.value_or("(unset)"));
    EXPECT_EQ(unrunnable_tool_warning(value), warning);
  }
  // Root may execute anything with an execute bit and read everything; a file without any
  // execute bit is refused even then.
  EXPECT_EQ(unrunnable_tool_warning(unexecutable),
            start + unexecutable + middle + "Permission denied\n");
}

}  // namespace
}  // namespace suite
