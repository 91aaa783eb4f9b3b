/*
 * Follows a script file in a directory of its own through two ways of being removed: by its
 * object's destructor, and by the containment ledger when the run ends first. The ledger is state
 * that outlives the test, so it is reopened before use and again after being closed.
 */
#include "suite/transcripts/script_file.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "testing/files.hpp"
#include "testing/scratch_dir.hpp"

namespace suite {
namespace {

namespace fs = std::filesystem;
namespace test_support = runner::test_support;

TEST(ScriptFile, IsTheOwnersAloneAndGoesWithTheObjectOrWithTheRunsEnd) {
  test_support::ScratchDir scratch;
  runner::containment_ledger().reopen();
  fs::path directory;
  {
    std::optional<runner::ContainmentLedger::Lease> lease =
        runner::containment_ledger().admit_cleanup();
    ASSERT_TRUE(lease.has_value());
    const ScriptFile script(scratch.path(), "case.t", "echo hi\n", *lease);
    // Copied out, since the path is still needed once the script object is gone.
    directory = script.directory();
    EXPECT_EQ(directory.parent_path(), scratch.path());
    EXPECT_EQ(test_support::file_bytes(directory / "case.t"), "echo hi\n");
    EXPECT_EQ(test_support::file_mode(directory / "case.t") & 0777, 0600u);
    EXPECT_EQ(fs::status(directory).permissions(), fs::perms::owner_all);
  }
  EXPECT_FALSE(fs::exists(directory));

  // Given up by its case, it is the run's end that takes it.
  auto lease = runner::containment_ledger().admit_cleanup();
  ASSERT_TRUE(lease.has_value());
  // Held by pointer so that the object can outlive its lease and the ledger's closing, and be
  // destroyed at a chosen moment.
  auto abandoned = std::make_unique<ScriptFile>(scratch.path(), "case.t", "x", *lease);
  directory = abandoned->directory();
  lease.reset();
  runner::containment_ledger().close(std::chrono::milliseconds(0));
  runner::containment_ledger().end_everything();
  EXPECT_FALSE(fs::exists(directory));
  runner::containment_ledger().reopen();
  abandoned.reset();  // its own removal finds nothing left, and says nothing
}

}  // namespace
}  // namespace suite
