/*
 * Checks, on one scratch file taken through a table of modes, that granting the owner access adds
 * the missing owner bits and changes no other.
 */
#include "runner/core/owner_access.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runner/core/file_descriptor.hpp"
#include "testing/scratch_dir.hpp"

namespace runner {
namespace {

using test_support::ScratchDir;

// The mask keeps the set-user-ID, set-group-ID and sticky bits, so that the 04510 row can show
// that 04000 survives when 0510 becomes 0710.
mode_t permissions_of(int fd) {
  struct stat info {};
  EXPECT_EQ(fstat(fd, &info), 0);
  return info.st_mode & 07777;
}

TEST(OwnerAccess, AddsOnlyTheMissingOwnerBitsAndKeepsEveryOther) {
  const struct {
    mode_t before;
    mode_t access;
    mode_t after;
  } table[] = {
      {0000, S_IRUSR | S_IWUSR, 0600}, {0044, S_IRUSR | S_IWUSR, 0644}, {0555, S_IRWXU, 0755},
      {04510, S_IRWXU, 04710},         {0754, S_IRWXU, 0754},           {0640, S_IRUSR, 0640},
  };
  const ScratchDir scratch;
  // Opened once, before the mode drops to 0000: what follows works through this descriptor and
  // needs no permission to open the file again.
  const FileDescriptor file = FileDescriptor::open(
      (scratch.path() / "f").c_str(), O_RDONLY | O_CREAT, 0600, "cannot create the file");
  for (const auto& row : table) {
    ASSERT_EQ(fchmod(file.get(), row.before), 0);
    grant_owner_access(file.get(), row.access);
    EXPECT_EQ(permissions_of(file.get()), row.after) << std::oct << row.before;
  }
}

}  // namespace
}  // namespace runner
