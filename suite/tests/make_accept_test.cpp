// `make accept`, run as a developer runs it after `TARV_GOLDEN=new`, over a golden directory
// of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testing/child_run.hpp"
#include "testing/files.hpp"
#include "testing/normalise.hpp"
#include "testing/scratch_dir.hpp"

namespace suite {
namespace {

namespace test_support = runner::test_support;

namespace fs = std::filesystem;
using runner::test_support::ScratchDir;

class MakeAccept : public ::testing::Test {
 protected:
  /// Runs `make accept` of this project over `golden_`.
  test_support::Finished accept() const {
    test_support::ChildSetup setup;
    setup.args = {"--silent", "--no-print-directory",
                  "-C",       TARV_PROJECT_DIR,
                  "accept",   "GOLDEN_DIR=" + golden_.path().string()};
    setup.env = {{"PATH", "/usr/bin:/bin"}};
    return test_support::run_child("/usr/bin/make", setup);
  }

  /// `text` with the golden directory as <golden>, and without the lines of `mv` and `make`
  /// themselves, whose words are theirs.
  std::string normalised(const std::string& text) const {
    std::string kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("mv: ") || line.starts_with("make: ")) continue;
      kept += line + "\n";
    }
    return test_support::with_placeholder(kept, golden_.path().string(), "<golden>");
  }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(golden_.path() / name, std::ios::binary) << bytes;
  }

  /// The bytes of the regular file `name`; a note when something else took the name, which
  /// is never opened (a FIFO would wait for a writer).
  std::string bytes_of(const std::string& name) const {
    const fs::path path = golden_.path() / name;
    if (!fs::is_regular_file(fs::symlink_status(path))) return "<no regular file>";
    return test_support::file_bytes(path);
  }

  ScratchDir golden_;
  ScratchDir elsewhere_;
};

TEST_F(MakeAccept, EachPendingFileReplacesItsGoldenFile) {
  write("list_empty.exitcode", "1\n");
  write("list_empty.exitcode.new", "0\n");
  write("list_empty.stdout.new", "listed\n");
  const test_support::Finished run = accept();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(normalised(run.out),
            "accepted <golden>/list_empty.exitcode\n"
            "accepted <golden>/list_empty.stdout\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(bytes_of("list_empty.exitcode"), "0\n");
  EXPECT_EQ(bytes_of("list_empty.stdout"), "listed\n");
  EXPECT_FALSE(fs::exists(golden_.path() / "list_empty.exitcode.new"));
}

TEST_F(MakeAccept, PendingFileThatIsNoRegularFileIsRefusedAndLeftWhereItIs) {
  const fs::path outside = elsewhere_.path() / "secret";
  std::ofstream(outside) << "not a golden file\n";
  const struct {
    const char* what;
    void (*make)(const fs::path& pending, const fs::path& outside);
  } rows[] = {
      {"link to a file", [](const fs::path& pending,
                            const fs::path& target) { fs::create_symlink(target, pending); }},
      {"dangling link",
       [](const fs::path& pending, const fs::path& target) {
         fs::create_symlink(target.string() + ".missing", pending);
       }},
      {"directory",
       [](const fs::path& pending, const fs::path&) { fs::create_directory(pending); }},
      {"FIFO", [](const fs::path& pending,
                  const fs::path&) { ASSERT_EQ(::mkfifo(pending.c_str(), 0600), 0); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path pending = golden_.path() / "setup.exitcode.new";
    write("setup.exitcode", "0\n");
    row.make(pending, outside);
    // A regular pending file after it is still taken.
    write("setup.stdout.new", "set up\n");
    const test_support::Finished run = accept();
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(normalised(run.out), "accepted <golden>/setup.stdout\n");
    EXPECT_EQ(normalised(run.err),
              "not accepted: <golden>/setup.exitcode.new is not a regular file\n");
    EXPECT_EQ(bytes_of("setup.exitcode"), "0\n");
    EXPECT_TRUE(fs::exists(fs::symlink_status(pending)));
    fs::remove_all(golden_.path());
    fs::create_directory(golden_.path());
  }
  EXPECT_EQ(test_support::file_bytes(outside), "not a golden file\n");
}

TEST_F(MakeAccept, MoveThatFailsLeavesThePendingFileAndEndsWithAFailure) {
  // A directory under the golden name: the pending file must not go inside it.
  fs::create_directory(golden_.path() / "deliver.stdout");
  write("deliver.stdout.new", "delivered\n");
  write("deliver.exitcode.new", "0\n");
  const test_support::Finished run = accept();
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(normalised(run.out), "accepted <golden>/deliver.exitcode\n");
  EXPECT_EQ(normalised(run.err),
            "not accepted: <golden>/deliver.stdout.new could not be moved over "
            "<golden>/deliver.stdout\n");
  EXPECT_EQ(bytes_of("deliver.stdout.new"), "delivered\n");
  EXPECT_TRUE(fs::is_empty(golden_.path() / "deliver.stdout"));
}

}  // namespace
}  // namespace suite
