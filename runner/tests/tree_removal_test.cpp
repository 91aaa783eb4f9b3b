#include "runner/core/tree_removal.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "testing/files.hpp"
#include "testing/scratch_dir.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

constexpr uid_t kNobody = 65534;

/// Drops the calling process to the unprivileged user when it is root, so that modes hold.
bool drop_root() {
  if (geteuid() != 0) return true;
  return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

/// `levels` nested directories "d" below `root`, made one level at a time from the level above
/// with a single descriptor open: no path of that depth could be named at once.
bool make_chain(const fs::path& root, int levels) {
  int dir = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; dir >= 0 && level < levels; ++level) {
    if (mkdirat(dir, "d", 0700) != 0) break;
    const int next = openat(dir, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(dir);
    dir = next;
  }
  const bool made = dir >= 0;
  if (made) close(dir);
  return made;
}

TEST(TreeRemoval, RemovesEveryKindOfEntryAndNeverFollowsALink) {
  const ScratchDir scratch;
  const ScratchDir outside;
  fs::create_directories(outside.path() / "kept");
  std::ofstream(outside.path() / "kept/precious") << "keep me";
  const fs::path root = scratch.path() / "home";
  fs::create_directories(root / "a/b/c");
  std::ofstream(root / "a/b/c/file") << "x";
  std::ofstream(root / "a/top") << "y";
  mkfifo((root / "a/fifo").c_str(), 0600);
  fs::create_directory_symlink(outside.path() / "kept", root / "a/b/dir-link");
  fs::create_symlink(outside.path() / "kept/precious", root / "file-link");
  fs::create_symlink(root / "nowhere", root / "dangling");

  const RemovalReport report = remove_tree(root);
  EXPECT_TRUE(report.complete()) << leftover_lines(report);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  EXPECT_EQ(test_support::file_bytes(outside.path() / "kept/precious"), "keep me");
}

TEST(TreeRemoval, RootThatIsALinkLosesOnlyTheLinkAndAMissingRootIsNoFailure) {
  const ScratchDir scratch;
  const ScratchDir outside;
  std::ofstream(outside.path() / "precious") << "keep me";
  const fs::path root = scratch.path() / "home";
  fs::create_directory_symlink(outside.path(), root);
  EXPECT_TRUE(remove_tree(root).complete());
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  EXPECT_EQ(test_support::file_bytes(outside.path() / "precious"), "keep me");
  EXPECT_TRUE(remove_tree(root).complete());
}

/// A bind mount of `source` at `target` for the life of the object; `error` is 0 when it was made.
class BindMount {
 public:
  BindMount(const fs::path& source, const fs::path& target) : target_(target) {
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) error_ = errno;
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  ~BindMount() {
    if (error_ == 0) ::umount2(target_.c_str(), MNT_DETACH);
  }
  int error() const { return error_; }

 private:
  fs::path target_;
  int error_ = 0;
};

// A directory mounted inside the tree (here by binding one from outside it) belongs to another
// file system or another mount of the same one; the removal leaves it and what lies below it
// alone and names it, whether or not the device number differs.
TEST(TreeRemoval, NeverEntersAMountInsideTheTree) {
  struct Row {
    const char* label;
    fs::path outside_parent;
  };
  const Row rows[] = {
      {"a directory of the same file system", fs::temp_directory_path()},
      {"a directory of a memory file system", test_support::memory_temp_dir()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const ScratchDir scratch;
    const ScratchDir outside(row.outside_parent);
    fs::create_directories(outside.path() / "inner");
    std::ofstream(outside.path() / "inner/precious") << "keep me";
    const fs::path root = scratch.path() / "home";
    fs::create_directories(root / "sub/mnt");
    std::ofstream(root / "sub/mine") << "x";
    const BindMount mount(outside.path(), root / "sub/mnt");
    if (mount.error() == EPERM) GTEST_SKIP() << "mounting is not permitted here";
    ASSERT_EQ(mount.error(), 0) << std::strerror(mount.error());

    const RemovalReport report = remove_tree(root);
    EXPECT_EQ(leftover_lines(report), "warning: could not remove " + root.string() +
                                          "/sub/mnt: on another file system\n"
                                          "warning: could not remove " +
                                          root.string() +
                                          "/sub: Directory not empty\n"
                                          "warning: could not remove " +
                                          root.string() + ": Directory not empty\n");
    EXPECT_EQ(test_support::file_bytes(outside.path() / "inner/precious"), "keep me");
    EXPECT_FALSE(fs::exists(root / "sub/mine"));
  }
}

TEST(TreeRemoval, LeftoverLinesNameTheFirstEntriesAndCountTheRest) {
  RemovalReport report;
  report.named = {{"/t/h/a", "Permission denied"}, {"/t/h", "Directory not empty"}};
  report.count = 2;
  EXPECT_EQ(leftover_lines(report),
            "warning: could not remove /t/h/a: Permission denied\n"
            "warning: could not remove /t/h: Directory not empty\n");
  report.count = 7;
  EXPECT_EQ(leftover_lines(report),
            "warning: could not remove /t/h/a: Permission denied\n"
            "warning: could not remove /t/h: Directory not empty\n"
            "warning: could not remove 5 more entries\n");
  EXPECT_EQ(leftover_lines(RemovalReport{}), "");
}

/// Ends the calling process with 0 when `report` is complete and `root` gone, else 1; names what
/// was left on standard error first.
[[noreturn]] void exit_with(const RemovalReport& report, const fs::path& root) {
  std::fputs(leftover_lines(report).c_str(), stderr);
  _exit(report.complete() && !fs::exists(fs::symlink_status(root)) ? 0 : 1);
}

RemovalReport removed_on_small_stack(const fs::path& root) {
  struct Job {
    const fs::path* root;
    RemovalReport report;
  } job{&root, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 128 * 1024);
  pthread_t thread;
  const auto body = [](void* argument) -> void* {
    Job& running = *static_cast<Job*>(argument);
    running.report = remove_tree(*running.root);
    return nullptr;
  };
  if (pthread_create(&thread, &attr, body, &job) != 0) _exit(4);
  pthread_join(thread, nullptr);
  return job.report;
}

[[noreturn]] void remove_deep_chain_with_few_descriptors(const fs::path& root) {
  if (!make_chain(root, 100000)) _exit(2);
  const rlimit few{64, 64};
  if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(3);
  exit_with(removed_on_small_stack(root), root);
}

// The removal runs on a thread whose stack could not hold one frame per level, with far fewer
// descriptors allowed than there are levels.
TEST(TreeRemovalDeathTest, HundredThousandLevelsGoUnderSixtyFourDescriptorsOnASmallStack) {
  const ScratchDir scratch(test_support::memory_temp_dir());
  const fs::path root = scratch.path() / "deep";
  fs::create_directory(root);
  EXPECT_EXIT(remove_deep_chain_with_few_descriptors(root), ::testing::ExitedWithCode(0), "^$");
}

[[noreturn]] void remove_closed_directories_as_their_owner(const fs::path& root) {
  if (!drop_root()) _exit(2);
  umask(0);
  for (const char* dir : {"", "/none", "/none/inner", "/read-only", "/write-only"}) {
    if (mkdir((root.string() + dir).c_str(), 0755) != 0) _exit(3);
  }
  for (const char* file : {"/none/inner/f", "/read-only/f", "/write-only/f"}) {
    std::ofstream(root.string() + file) << "x";
  }
  chmod((root / "none/inner").c_str(), 0);
  chmod((root / "none").c_str(), 0);
  chmod((root / "read-only").c_str(), 0555);
  chmod((root / "write-only").c_str(), 0300);
  chmod(root.c_str(), 0);
  exit_with(remove_tree(root), root);
}

// What a tool may leave: directories without read, write or search permission for the owner,
// among them the home itself. The run owns them all, so it opens them up and removes them.
TEST(TreeRemovalDeathTest, DirectoriesWithoutTheOwnersAccessAreOpenedUpAndRemoved) {
  const ScratchDir scratch;
  chmod(scratch.path().c_str(), 0777);
  EXPECT_EXIT(remove_closed_directories_as_their_owner(scratch.path() / "home"),
              ::testing::ExitedWithCode(0), "^$");
}

[[noreturn]] void remove_as_nobody(const fs::path& root) {
  if (!drop_root()) _exit(2);
  const RemovalReport report = remove_tree(root);
  std::fputs(leftover_lines(report).c_str(), stderr);
  _exit(report.count == 3 && !fs::exists(root / "mine") ? 0 : 1);
}

// Root sets up a directory the unprivileged user cannot empty, then the removal runs as that
// user: every entry that stays is named with the system's reason, and the rest goes.
TEST(TreeRemovalDeathTest, WhatCannotBeRemovedIsNamedWithItsReason) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a directory another user owns";
  const ScratchDir scratch;
  chmod(scratch.path().c_str(), 0777);
  const fs::path root = scratch.path() / "home";
  fs::create_directories(root / "theirs");
  std::ofstream(root / "theirs/kept") << "x";
  std::ofstream(root / "mine") << "y";
  chown(root.c_str(), kNobody, kNobody);
  chown((root / "mine").c_str(), kNobody, kNobody);
  const std::string home = root.string();
  EXPECT_EXIT(remove_as_nobody(root), ::testing::ExitedWithCode(0),
              "^warning: could not remove " + home +
                  "/theirs/kept: Permission denied\n"
                  "warning: could not remove " +
                  home +
                  "/theirs: Directory not empty\n"
                  "warning: could not remove " +
                  home + ": Directory not empty\n$");
}

// A directory moved out of the tree while its entries are being removed is not followed: the
// walk would step up into wherever it went and empty that. The removal stops there and says so;
// what was moved and what lies beside it stay.
TEST(TreeRemoval, DirectoryMovedAwayDuringTheRemovalIsReportedAndNotFollowed) {
  const ScratchDir scratch;
  const ScratchDir outside;
  std::ofstream(outside.path() / "precious") << "keep me";
  const fs::path root = scratch.path() / "home";
  fs::create_directories(root / "a/b");
  std::ofstream(root / "a/b/file") << "x";
  std::vector<fs::path> left;
  const RemovalReport report = remove_tree(root, [&](const fs::path& emptied) {
    left.push_back(emptied);
    if (emptied == root / "a/b") fs::rename(emptied, outside.path() / "b");
  });
  EXPECT_EQ(left, std::vector<fs::path>{root / "a/b"});
  ASSERT_EQ(report.count, 1u);
  ASSERT_EQ(report.named.size(), 1u);
  EXPECT_EQ(report.named[0].path, (root / "a/b").string());
  EXPECT_EQ(report.named[0].reason, "moved while it was being removed");
  EXPECT_EQ(leftover_lines(report), "warning: could not remove " + (root / "a/b").string() +
                                        ": moved while it was being removed\n");
  // The moved directory was emptied before it went, and nothing where it went was touched.
  EXPECT_TRUE(fs::is_empty(outside.path() / "b"));
  EXPECT_EQ(test_support::file_bytes(outside.path() / "precious"), "keep me");
  EXPECT_TRUE(fs::exists(root / "a"));
}

}  // namespace
}  // namespace runner
