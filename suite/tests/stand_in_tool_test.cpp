// The stand-in tarv that the suite is checked against: its mailbox behaviour and its refusal
// to touch anything outside $FYR_HOME.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "suite/tool_runs/tool_run.hpp"
#include "testing/scratch_dir.hpp"

namespace suite {
namespace {

namespace fs = std::filesystem;
using runner::test_support::ScratchDir;

class StandIn : public ::testing::Test {
 protected:
  ToolOutput tarv(std::vector<std::string> args) {
    ToolCommand command = tool_command_for(home_.path(), TARV_STAND_IN_PATH);
    command.args = std::move(args);
    return started(run(command));
  }

  // The input is quoted into one shell word and printf '%s' adds no newline, so its bytes arrive
  // as given; the arguments stay unquoted for the shell to split.
  ToolOutput tarv_with_input(std::string_view input, std::string_view args) {
    const std::string text = "printf '%s' " + shell_quote(input) + " | " +
                             shell_quote(TARV_STAND_IN_PATH) + " " + std::string(args);
    return started(run(pipeline_command(home_.path(), text)));
  }

  // A failed launch fails the test but does not stop it: an empty output is returned, where
  // std::get alone would throw.
  static ToolOutput started(RunResult result) {
    EXPECT_TRUE(std::holds_alternative<ToolOutput>(result));
    return std::holds_alternative<ToolOutput>(result) ? std::get<ToolOutput>(result) : ToolOutput{};
  }

  fs::path perches() const { return home_.path() / ".fyr/tarvery"; }

  ScratchDir home_;
};

// Each message follows a sender line and gains a newline only if it lacks one: "hello" gets one,
// "two\nlines\n" does not.
TEST_F(StandIn, DeliveredMessagesAreAppendedToTheReceiversInbox) {
  EXPECT_EQ(tarv({"setup", "recvr"}).stderr_bytes, "READY:recvr\n");
  const ToolOutput first = tarv_with_input("hello", "deliver recvr alice");
  EXPECT_EQ(exit_code(first), 0);
  EXPECT_EQ(first.stderr_bytes, "SENT:recvr\n");
  tarv_with_input("two\nlines\n", "deliver recvr bob");
  std::ostringstream inbox;
  inbox << std::ifstream(perches() / "recvr/inbox").rdbuf();
  EXPECT_EQ(inbox.str(), "FROM:alice\nhello\nFROM:bob\ntwo\nlines\n");
}

TEST_F(StandIn, DeliveryWithoutAPerchIsRefused) {
  const ToolOutput output = tarv_with_input("msg", "deliver nosuchid fromid");
  EXPECT_EQ(exit_code(output), 1);
  EXPECT_EQ(output.stderr_bytes, "NO_PERCH:nosuchid\n");
  EXPECT_FALSE(fs::exists(perches() / "nosuchid"));
}

// Set up as b then a but listed as a, b, so the order is not that of setup. With none online, the
// hint goes to standard error and standard output stays empty.
TEST_F(StandIn, ListShowsOnlinePerchesUntilAllAreStopped) {
  tarv({"setup", "b"});
  tarv({"setup", "a"});
  const ToolOutput listed = tarv({"list"});
  EXPECT_EQ(listed.stdout_bytes, "a\nb\n");
  EXPECT_EQ(listed.stderr_bytes, "");
  EXPECT_EQ(tarv({"stop", "--all"}).stderr_bytes, "STOPPED:a\nSTOPPED:b\n");
  const ToolOutput empty = tarv({"list"});
  EXPECT_EQ(exit_code(empty), 0);
  EXPECT_EQ(empty.stdout_bytes, "");
  EXPECT_EQ(empty.stderr_bytes, "No online listeners. Pass --all to include offline.\n");
}

TEST_F(StandIn, StoppingAnUnknownIdStillConfirms) {
  const ToolOutput output = tarv({"stop", "nosuchid"});
  EXPECT_EQ(exit_code(output), 0);
  EXPECT_EQ(output.stderr_bytes, "STOPPED:nosuchid\n");
}

TEST_F(StandIn, UnknownCommandNamesTheWordAndShowsUsage) {
  const ToolOutput output = tarv({"foobar"});
  EXPECT_EQ(exit_code(output), 2);
  // rfind with position 0 can match only at the start, so this is a prefix test and the rest of
  // the usage text may change.
  EXPECT_EQ(output.stderr_bytes.rfind("tarv: unknown command 'foobar'\nUsage: tarv ", 0), 0u)
      << output.stderr_bytes;
}

TEST_F(StandIn, IdsThatCouldLeaveTheStateDirectoryAreRefused) {
  for (const char* id : {"../x", "..", ".", "a/b", "", "-x", "/abs"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(exit_code(tarv({"setup", id})), 2);
    EXPECT_EQ(exit_code(tarv({"stop", id})), 2);
  }
  // Refused ids must leave no trace, not even the state directory itself.
  EXPECT_FALSE(fs::exists(home_.path() / ".fyr"));
  EXPECT_TRUE(std::filesystem::is_empty(home_.path()));
}

TEST_F(StandIn, RefusesToRunWithoutFyrHome) {
  ToolCommand command = tool_command_for(home_.path(), TARV_STAND_IN_PATH);
  for (auto& [name, value] : command.env) {
    if (name == "FYR_HOME") value.clear();
  }
  command.add_arg("setup").add_arg("x");
  const ToolOutput output = started(run(command));
  EXPECT_EQ(exit_code(output), 2);
  EXPECT_NE(output.stderr_bytes.find("FYR_HOME is not set"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(home_.path()));
}

}  // namespace
}  // namespace suite
