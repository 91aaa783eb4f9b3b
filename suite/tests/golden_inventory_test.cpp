// Which golden files belong to which case: the listing that runs nothing, and the warnings that
// end a whole run which passed.
#include "suite/golden_files/golden_inventory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/files.hpp"
#include "testing/scratch_dir.hpp"

namespace suite {
namespace {

namespace ts = runner::test_support;

class GoldenInventory : public testing::Test {
 protected:
  GoldenInventory() {
    for (const char* file : {"setup.exitcode", "list.exitcode", "list.stdout", "tour.t",
                             "stray.stdout", "list.stdout.new"}) {
      ts::write_file(dir_.path() / file, "0\n");
    }
    // Neither a directory nor a case without files is a golden file.
    std::filesystem::create_directory(dir_.path() / "old.t");
  }

  ts::ScratchDir dir_;
};

TEST_F(GoldenInventory, ListingNamesEachCasesFilesThenTheUnreadAndThePending) {
  const std::vector<std::string> cases = {"golden_list", "golden_old", "golden_setup",
                                          "golden_tour", "plain"};
  EXPECT_EQ(golden_listing(dir_.path(), cases),
            "golden_list: list.exitcode list.stdout\n"
            "golden_old: (none)\n"
            "golden_setup: setup.exitcode\n"
            "golden_tour: tour.t\n"
            "plain: (none)\n"
            "read by no case: stray.stdout\n"
            "pending: list.stdout.new\n");
}

TEST_F(GoldenInventory, AWholeRunWarnsOfEveryFileItDidNotReadAndOfPendingOnes) {
  GoldenReads reads;
  for (const char* file : {"setup.exitcode", "list.exitcode", "tour.t"}) {
    reads.note(dir_.path() / "." / file);
  }
  // A read that failed still counts as the case's: its file is not what the warning is about.
  reads.note(dir_.path() / "missing.exitcode");
  EXPECT_EQ(unread_golden_warnings(dir_.path(), "tests/golden/tarv", reads.files()),
            (std::vector<std::string>{
                "warning: no case read tests/golden/tarv/list.stdout\n",
                "warning: tests/golden/tarv/list.stdout.new is a pending result: accept it with "
                "`make accept`, or remove it\n",
                "warning: no case read tests/golden/tarv/stray.stdout\n"}));
}

TEST_F(GoldenInventory, TheCommittedTimingsFileIsNoGoldenFile) {
  ts::write_file(dir_.path() / "timings.jsonl", "{\"name\":\"golden_list\",\"ms\":5}\n");
  EXPECT_EQ(golden_listing(dir_.path(), std::vector<std::string>{"golden_setup"}),
            "golden_setup: setup.exitcode\n"
            "read by no case: list.exitcode list.stdout stray.stdout tour.t\n"
            "pending: list.stdout.new\n");
  GoldenReads reads;
  for (const char* file :
       {"setup.exitcode", "list.exitcode", "list.stdout", "tour.t", "stray.stdout"}) {
    reads.note(dir_.path() / file);
  }
  EXPECT_EQ(unread_golden_warnings(dir_.path(), "tests/golden/tarv", reads.files()),
            (std::vector<std::string>{
                "warning: tests/golden/tarv/list.stdout.new is a pending result: accept it with "
                "`make accept`, or remove it\n"}));
}

}  // namespace
}  // namespace suite
