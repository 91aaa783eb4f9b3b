// The process table as /proc shows it: a process's name may hold anything, and the fields after
// it must still be read as the kernel wrote them.
#include "runner/containment/process_table.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "testing/files.hpp"
#include "testing/scratch_dir.hpp"

namespace runner {
namespace {

/// Whether process `pid` bears the name `comm` (as /proc shows it, with its line end) within
/// `patience`.
bool renamed_within(pid_t pid, const std::string& comm, std::chrono::milliseconds patience) {
  const std::string path = "/proc/" + std::to_string(pid) + "/comm";
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (test_support::file_bytes(path) != comm) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct StatLine {
  const char* what;
  std::string line;
  std::optional<ProcessEntry> read;  // nothing: the line is refused
};

TEST(ProcessTable, StatLineIsReadFromTheEndOfTheName) {
  const StatLine table[] = {
      {"a plain name", "42 (sleep) S 7 42 42 0 -1", ProcessEntry{0, 7, 42, 'S'}},
      {"a whole line",
       "42 (sleep) S 7 42 42 0 -1 4194304 90 0 0 0 0 0 0 0 20 0 1 0 123456 5718016 130",
       ProcessEntry{0, 7, 42, 'S', 123456}},
      {"a name that closes early and looks like fields", "42 (a) Z 1 1) S 7 42 42 0 -1",
       ProcessEntry{0, 7, 42, 'S'}},
      {"a name of spaces and parentheses", "42 ( ) (x) ) R 1234 99 0",
       ProcessEntry{0, 1234, 99, 'R'}},
      {"a zombie", "42 (z) Z 7 42 42", ProcessEntry{0, 7, 42, 'Z'}},
      {"no name at all", "42 sleep S 7 42", std::nullopt},
      {"nothing after the name", "42 (sleep)", std::nullopt},
      {"no parent and group", "42 (sleep) S", std::nullopt},
  };
  for (const StatLine& row : table) {
    SCOPED_TRACE(row.what);
    ProcessEntry entry;
    // The line is scanned as C text: `std::string` keeps the NUL after it.
    const bool read = parse_stat_line(row.line, entry);
    ASSERT_EQ(read, row.read.has_value());
    if (!row.read) continue;
    EXPECT_EQ(entry.state, row.read->state);
    EXPECT_EQ(entry.parent, row.read->parent);
    EXPECT_EQ(entry.group, row.read->group);
    EXPECT_EQ(entry.start_time, row.read->start_time);
  }
}

// A program is named after the file it was started from: a link named like the start of the
// fields ("a) Z 1 1") would make a reader that stops at the first ')' see a zombie of init.
TEST(ProcessTable, ProcessWhoseNameHoldsAParenthesisAndSpacesIsSeenAsItIs) {
  const test_support::ScratchDir scratch;
  const std::filesystem::path program = scratch.path() / "a) Z 1 1";
  std::filesystem::create_symlink("/bin/sleep", program);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::string name = program.string();
  std::string seconds = "1000";
  char* argv[] = {name.data(), seconds.data(), nullptr};
  char* envp[] = {nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, name.c_str(), nullptr, &attributes, argv, envp), 0);
  posix_spawnattr_destroy(&attributes);

  // The kernel names the process after the link, which is what the test is about; the name
  // changes a moment after the spawn returns.
  EXPECT_TRUE(renamed_within(child, "a) Z 1 1\n", std::chrono::seconds(10)));
  std::optional<ProcessEntry> seen;
  for_each_process([&](const ProcessEntry& entry) {
    if (entry.pid == child) seen = entry;
    return !seen;
  });
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);

  ASSERT_TRUE(seen.has_value()) << "the process was not listed";
  EXPECT_EQ(seen->parent, getpid());
  EXPECT_EQ(seen->group, child);
  EXPECT_TRUE(seen->live()) << "state " << seen->state;
}

}  // namespace
}  // namespace runner
