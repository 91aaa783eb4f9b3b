// The tests' file reader: every byte of what is there, and a loud stop for what is not.
#include "testing/files.hpp"

#include <gtest/gtest.h>

#include <string>

#include "testing/scratch_dir.hpp"

namespace runner::test_support {
namespace {

TEST(FileBytes, ReadsEveryByteWrittenNulAndLineEndsIncluded) {
  const ScratchDir scratch;
  const std::string bytes("a\0b\r\n", 5);
  write_file(scratch.path() / "f", bytes);
  EXPECT_EQ(file_bytes(scratch.path() / "f"), bytes);
}

TEST(FileBytes, MissingFileThrowsTheOsErrorRatherThanReadingAsEmpty) {
  const ScratchDir scratch;
  try {
    file_bytes(scratch.path() / "missing");
    ADD_FAILURE() << "a missing file was read";
  } catch (const runner::IoError& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
  }
}

}  // namespace
}  // namespace runner::test_support
