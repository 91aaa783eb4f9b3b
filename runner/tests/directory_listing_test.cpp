/*
 * Checks that DirectoryListing yields the same names whether it was opened from a path or from a
 * descriptor, and that a failed opening leaves its reason in errno; `all_names` drains a listing
 * into a sorted vector for comparison.
 */
#include "runner/core/directory_listing.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "runner/core/file_descriptor.hpp"
#include "testing/scratch_dir.hpp"

namespace runner {
namespace {

std::vector<std::string> all_names(DirectoryListing& listing) {
  std::vector<std::string> names;
  while (const char* name = listing.next()) names.emplace_back(name);
  // `next` returns null both at the end and on an error, and only errno tells the two apart, so
  // this check has to follow the loop directly.
  EXPECT_EQ(errno, 0) << "the listing ended with an error";
  // The system gives directory entries in no fixed order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DirectoryListing, NamesEveryEntryButTheDotsFromAPathOrADescriptor) {
  const test_support::ScratchDir scratch;
  std::ofstream(scratch.path() / "file") << "x";
  std::filesystem::create_directory(scratch.path() / "dir");
  std::ofstream(scratch.path() / ".hidden") << "x";
  const std::vector<std::string> expected = {".hidden", "dir", "file"};

  DirectoryListing by_path = DirectoryListing::of_path(scratch.path().c_str());
  ASSERT_TRUE(by_path.is_open());
  EXPECT_EQ(all_names(by_path), expected);
  EXPECT_EQ(by_path.next(), nullptr) << "a listing that ended began again";

  const FileDescriptor dir =
      FileDescriptor::try_open_at(AT_FDCWD, scratch.path().c_str(), O_RDONLY | O_DIRECTORY);
  // Twice through the same descriptor: each listing starts at the beginning.
  for (int round = 0; round < 2; ++round) {
    DirectoryListing by_descriptor = DirectoryListing::of_descriptor(dir.get());
    EXPECT_EQ(all_names(by_descriptor), expected) << "round " << round;
  }
  EXPECT_TRUE(dir.is_open());
}

TEST(DirectoryListing, WhatCannotBeListedIsNotOpenAndErrnoSaysWhy) {
  const test_support::ScratchDir scratch;
  std::ofstream(scratch.path() / "file") << "x";
  const struct {
    std::string path;
    int error;
  } table[] = {{(scratch.path() / "missing").string(), ENOENT},
               {(scratch.path() / "file").string(), ENOTDIR}};
  for (const auto& row : table) {
    // Cleared for each row, so that an error left by the row before cannot pass for this one's.
    errno = 0;
    DirectoryListing listing = DirectoryListing::of_path(row.path.c_str());
    EXPECT_FALSE(listing.is_open()) << row.path;
    EXPECT_EQ(errno, row.error) << row.path;
    // Asking a listing that never opened for a name is allowed and gives null.
    EXPECT_EQ(listing.next(), nullptr);
  }
  errno = 0;
  EXPECT_FALSE(DirectoryListing::of_descriptor(-1).is_open());
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace runner
