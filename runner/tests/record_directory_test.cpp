/*
 * Checks how record files gather in a directory, are read back into one RecordBook and are merged
 * once they outnumber a limit. The tests write real files under a ScratchDir, through
 * write_record_file or PendingRecordFile, then read the directory back and compare the latest
 * record of each case. Warnings serves as the sink of both reading and bounding, so a test can
 * demand silence or exact lines. The last test does the same from forked processes that race one
 * another.
 */
#include "runner/records/record_directory.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runner/core/io_error.hpp"
#include "runner/records/record_file.hpp"
#include "testing/files.hpp"
#include "testing/scratch_dir.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

CaseRecord passed(std::string name, std::int64_t at, Duration duration = Duration(1)) {
  return CaseRecord{std::move(name), RecordFields{RecordedOutcome::Passed, duration, at}};
}

// Lists each entry whatever its name, so a leftover temporary file shows up in the counts too.
std::vector<std::string> record_files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Collects the warnings a read or merge tells.
struct Warnings {
  std::vector<std::string> lines;
  // The returned function holds `this`, so the Warnings object must stay in place for as long as
  // the sink is used.
  RecordWarning sink() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

TEST(RecordDirectory, EachRunLeavesAFileOfItsOwnAndTheLatestRecordWins) {
  const ScratchDir scratch;
  // Neither level exists yet: the first write has to create both.
  const fs::path dir = scratch.path() / "made" / "records";
  const std::vector<CaseRecord> first = {passed("a", 100), passed("b", 100)};
  const std::vector<CaseRecord> second = {
      CaseRecord{"a", RecordFields{RecordedOutcome::Failed, Duration(7), 200}}};
  // The later file written first: the record's own time decides, not the file's.
  write_record_file(dir, second, 200);
  write_record_file(dir, first, 100);
  EXPECT_EQ(record_files(dir).size(), 2u);
  Warnings warnings;
  const RecordBook book = read_record_directory(dir, warnings.sink());
  EXPECT_EQ(warnings.lines, std::vector<std::string>{});
  EXPECT_EQ(book.size(), 2u);
  EXPECT_EQ(book.latest("a"), (RecordFields{RecordedOutcome::Failed, Duration(7), 200}));
  EXPECT_EQ(book.latest("b"), (RecordFields{RecordedOutcome::Passed, Duration(1), 100}));
}

// A run's file is written as its cases are reported, past the size of one written piece, and is
// seen by nobody until it is whole; a run that never finishes it leaves nothing behind.
TEST(RecordDirectory, APendingFileIsHiddenUntilFinishedAndGoneWhenNeverFinished) {
  const ScratchDir scratch;
  const fs::path dir = scratch.path() / "records";
  std::vector<CaseRecord> records;
  // Lines run from 20 to 24 bytes, which makes a file of about 70 kB.
  for (int i = 0; i < 3000; ++i) records.push_back(passed("case " + std::to_string(i), 100 + i));
  Warnings warnings;
  {
    PendingRecordFile file(dir, 7);
    for (const CaseRecord& record : records) file.add(record);
    // The pending file must be neither read nor warned about; the check of the warnings at the end
    // covers this read as well.
    EXPECT_EQ(read_record_directory(dir, warnings.sink()).size(), 0u);
    const fs::path finished = file.finish();
    // A single name: finishing must leave no temporary file beside the finished one.
    EXPECT_EQ(record_files(dir), std::vector<std::string>{finished.filename().string()});
    EXPECT_EQ(test_support::file_bytes(finished), record_file_text(records));
  }
  // Clears the finished file away, so that the listing below shows only what the abandoned one
  // left. The second PendingRecordFile has to make the directory anew, or that listing would
  // throw.
  fs::remove_all(dir);
  {
    PendingRecordFile file(dir, 8);
    // The scope ends without finish(), so it falls to the destructor to remove the file.
    file.add(records.front());
  }
  EXPECT_EQ(record_files(dir), std::vector<std::string>{});
  EXPECT_EQ(warnings.lines, std::vector<std::string>{});
}

TEST(RecordDirectory, AMissingDirectoryHoldsNoRecordsAndSaysNothing) {
  const ScratchDir scratch;
  Warnings warnings;
  EXPECT_EQ(read_record_directory(scratch.path() / "none", warnings.sink()).size(), 0u);
  EXPECT_EQ(warnings.lines, std::vector<std::string>{});
}

TEST(RecordDirectory, ABadFileIsSkippedWithOneWarningAndOtherNamesAreNotRead) {
  const ScratchDir scratch;
  const fs::path dir = scratch.path();
  write_record_file(dir, std::vector<CaseRecord>{passed("kept", 1)}, 1);
  // One good case line but no closing line: `lost` must not reach the book, as a file counts whole
  // or not at all.
  test_support::write_file(dir / "cut.rec", "tarv-records 1\n1 2 passed lost\n");
  test_support::write_file(dir / "foreign.rec", "hello\n");
  test_support::write_file(dir / "notes.txt", "not a record, not read\n");
  test_support::write_file(dir / ".hidden.rec.tmp-x", "a record being written\n");
  Warnings warnings;
  const RecordBook book = read_record_directory(dir, warnings.sink());
  EXPECT_EQ(book.size(), 1u);
  EXPECT_TRUE(book.latest("kept"));
  // The comparison covers the order too: cut.rec is reported before foreign.rec, although a
  // directory iterator promises no order.
  EXPECT_EQ(warnings.lines,
            (std::vector<std::string>{
                "warning: skipped the record file " + (dir / "cut.rec").string() +
                    ": cut short (no closing `end` line)\n",
                "warning: skipped the record file " + (dir / "foreign.rec").string() +
                    ": not a record file (its first line is not `tarv-records 1`)\n"}));
}

TEST(RecordDirectory, AnUnwritableDirectoryIsAnIoError) {
  const ScratchDir scratch;
  // A plain file stands where a parent directory is needed, so creating the directory fails
  // whatever rights the user has.
  test_support::write_file(scratch.path() / "file", "");
  EXPECT_THROW(write_record_file(scratch.path() / "file" / "records",
                                 std::vector<CaseRecord>{passed("a", 1)}, 1),
               IoError);
}

TEST(RecordDirectory, PastTheBoundTheOldestFilesAreMergedWithoutLosingACase) {
  const ScratchDir scratch;
  const fs::path dir = scratch.path();
  constexpr std::size_t kLimit = 8;
  for (std::int64_t i = 0; i < 20; ++i) {
    // Case "shared" in every file: the merge keeps its latest.
    write_record_file(dir,
                      std::vector<CaseRecord>{passed("case" + std::to_string(i), i),
                                              passed("shared", i, Duration(i))},
                      i);
    Warnings warnings;
    // Bounding follows each write, so from the ninth file on the directory is over the limit and
    // has to be merged again, merged files included.
    bound_record_directory(dir, kLimit, warnings.sink());
    EXPECT_EQ(warnings.lines, std::vector<std::string>{});
    EXPECT_LE(record_files(dir).size(), kLimit);
  }
  Warnings warnings;
  const RecordBook book = read_record_directory(dir, warnings.sink());
  // Twenty cases of their own and `shared` make 21: a merge may drop older records of a case, but
  // not the case.
  EXPECT_EQ(book.size(), 21u);
  for (std::int64_t i = 0; i < 20; ++i) EXPECT_TRUE(book.latest("case" + std::to_string(i))) << i;
  // The file of i = 19 holds the latest `shared`, with a duration of 19.
  EXPECT_EQ(book.latest("shared")->duration, Duration(19));
}

// Writers in processes of their own, each writing and bounding as a run does, race each other's
// merges: every case any of them wrote is still there.
TEST(RecordDirectory, RacingWritersAndMergersLoseNoCase) {
  const ScratchDir scratch;
  const fs::path dir = scratch.path() / "records";
  constexpr int kWriters = 4;
  constexpr int kFilesEach = 30;
  constexpr std::size_t kLimit = 6;
  std::vector<pid_t> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must not return into the test: it catches what is thrown and leaves by _exit, so
    // that neither the destructor of its copy of `scratch` removes the shared directory nor gtest
    // goes on in a second process.
    if (pid == 0) {
      int status = 0;
      try {
        for (int file = 0; file < kFilesEach; ++file) {
          const std::string name = "w" + std::to_string(writer) + "-" + std::to_string(file);
          write_record_file(dir, std::vector<CaseRecord>{passed(name, file)}, file);
          // Status 2 stands for a warning and 1 for an exception; the parent takes both as a
          // failure.
          bound_record_directory(dir, kLimit, [&status](std::string_view) { status = 2; });
        }
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    writers.push_back(pid);
  }
  // A reader racing them never sees a warning: a file merged away under it is no fault.
  for (int read = 0; read < 20; ++read) {
    Warnings warnings;
    read_record_directory(dir, warnings.sink());
    EXPECT_EQ(warnings.lines, std::vector<std::string>{});
  }
  for (const pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  }
  // Read only after the writers have been waited for, so nothing changes the directory any more.
  Warnings warnings;
  const RecordBook book = read_record_directory(dir, warnings.sink());
  EXPECT_EQ(warnings.lines, std::vector<std::string>{});
  EXPECT_EQ(book.size(), static_cast<std::size_t>(kWriters * kFilesEach));
  // Looser than kLimit, as a file can be added while another writer is bounding: one more for each
  // writer, 6 + 4 = 10.
  EXPECT_LE(record_files(dir).size(), kLimit + kWriters);
}

}  // namespace
}  // namespace runner
