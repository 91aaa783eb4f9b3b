// The golden cases of the tarv command line: each runs the tool in a home of its own and holds
// its exit code, its standard output and markers in its standard error against the project's
// golden files.
#include <initializer_list>
#include <string_view>

#include "runner/public/cases.hpp"
#include "suite/entry/golden_registry.hpp"
#include "suite/entry/suite_entry.hpp"
#include "suite/golden_files/golden_dir.hpp"
#include "suite/golden_files/run_verdicts.hpp"
#include "suite/homes/isolated_home.hpp"
#include "suite/tool_runs/tool_command.hpp"
#include "suite/tool_runs/tool_run.hpp"

namespace {

using suite::golden_dir;
using suite::IsolatedHome;
using suite::ToolOutput;

/// Runs the tool directly in `home` with `args`; a launch error stops the case with
/// `launch_message`.
ToolOutput run_tool(const IsolatedHome& home, std::initializer_list<const char*> args,
                    std::string_view launch_message,
                    runner::SourceLocation where = runner::SourceLocation::current()) {
  suite::ToolCommand command = suite::tool_command(home.path());
  for (const char* arg : args) command.add_arg(arg);
  return suite::require_launched(suite::run(command), launch_message, where);
}

/// Runs `shell_text` through bash in `home`; a launch error stops the case with
/// `launch_message`.
ToolOutput run_pipeline(const IsolatedHome& home, std::string shell_text,
                        std::string_view launch_message,
                        runner::SourceLocation where = runner::SourceLocation::current()) {
  return suite::require_launched(
      suite::run(suite::pipeline_command(home.path(), std::move(shell_text))), launch_message,
      where);
}

}  // namespace

TARV_TEST(golden_list_empty) {
  const IsolatedHome home = suite::make_isolated_home();
  const ToolOutput output = run_tool(home, {"list"}, "failed to run tarv.sh list");
  golden_dir().check_exit_code("list_empty", output);
  golden_dir().check_stdout("list_empty", output);
  suite::check_stderr_contains(output, "No online listeners. Pass --all to include offline.",
                               "list_empty stderr should contain the LIST-05 hint, got: ");
}

TARV_TEST(golden_unknown_cmd) {
  const IsolatedHome home = suite::make_isolated_home();
  const ToolOutput output = run_tool(home, {"foobar"}, "failed to run tarv.sh foobar");
  golden_dir().check_exit_code("unknown_cmd", output);
  suite::check_stderr_contains(output, "foobar",
                               "unknown_cmd stderr should mention 'foobar', got: ");
  suite::check_stderr_contains(output,
                               "Usage:", "unknown_cmd stderr should contain 'Usage:', got: ");
}

TARV_TEST(golden_stop_nonexistent) {
  const IsolatedHome home = suite::make_isolated_home();
  const ToolOutput output =
      run_tool(home, {"stop", "nosuchid"}, "failed to run tarv.sh stop nosuchid");
  golden_dir().check_exit_code("stop_nonexistent", output);
  suite::check_stderr_contains(output, "STOPPED:nosuchid",
                               "stop_nonexistent stderr should contain 'STOPPED:nosuchid', got: ");
}

TARV_TEST(golden_cleanup_session_empty) {
  const IsolatedHome home = suite::make_isolated_home();
  const ToolOutput output =
      run_tool(home, {"cleanup-session"}, "failed to run tarv.sh cleanup-session");
  golden_dir().check_exit_code("cleanup_session_empty", output);
}

TARV_TEST(golden_session_resume_empty) {
  const IsolatedHome home = suite::make_isolated_home();
  const ToolOutput output =
      run_tool(home, {"session-resume"}, "failed to run tarv.sh session-resume");
  golden_dir().check_exit_code("session_resume_empty", output);
}

TARV_TEST(golden_setup) {
  const IsolatedHome home = suite::make_isolated_home();
  const ToolOutput output =
      run_tool(home, {"setup", "testid"}, "failed to run tarv.sh setup testid");
  golden_dir().check_exit_code("setup", output);
  suite::check_stderr_contains(output, "READY:testid",
                               "setup stderr should contain 'READY:testid', got: ");
  if (!suite::exists_at(home.path() / ".fyr/tarvery/testid/ready")) {
    runner::fail("assertion failed: home.path().join(\".fyr/tarvery/testid/ready\").exists()");
  }
}

TARV_TEST(golden_deliver) {
  const IsolatedHome home = suite::make_isolated_home();
  // Only that the setup run starts and ends matters; its output is not examined.
  run_tool(home, {"setup", "recvr"}, "setup recvr failed");
  const ToolOutput output =
      run_pipeline(home, "echo 'hello world' | " + suite::tool_word() + " deliver recvr senderid",
                   "deliver failed");
  golden_dir().check_exit_code("deliver", output);
  suite::check_stderr_contains(output, "SENT:recvr",
                               "deliver stderr should contain 'SENT:recvr', got: ");
  // Stopping the receiver only tidies up; whatever it returns leaves the case passing.
  suite::run(suite::tool_command(home.path()).add_arg("stop").add_arg("recvr"));
}

TARV_TEST(golden_deliver_no_target) {
  const IsolatedHome home = suite::make_isolated_home();
  const ToolOutput output =
      run_pipeline(home, "echo 'msg' | " + suite::tool_word() + " deliver nosuchid fromid",
                   "deliver_no_target failed");
  golden_dir().check_exit_code("deliver_no_target", output);
  suite::check_stderr_contains(
      output, "NO_PERCH:nosuchid",
      "deliver_no_target stderr should contain 'NO_PERCH:nosuchid', got: ");
}

TARV_TEST(golden_stop_all) {
  const IsolatedHome home = suite::make_isolated_home();
  const ToolOutput output = run_tool(home, {"stop", "--all"}, "failed to run tarv.sh stop --all");
  golden_dir().check_exit_code("stop_all", output);
}

// Every case above registered itself; the runner receives them in name order.
std::span<const runner::TestCase* const> suite::golden_registry() {
  return runner::registered_cases();
}

// The unit tests link the cases without this entry point so that they can inspect the registry.
#ifndef GOLDEN_TARV_WITHOUT_MAIN
int main(int argc, char** argv) { return suite::suite_main(argc, argv, suite::golden_registry()); }
#endif
