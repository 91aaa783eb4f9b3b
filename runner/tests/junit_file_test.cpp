/*
 * Checks a report that writes its normal output to a primary sink and, beside it, a JUnit document
 * to a file. One scripted run feeds both that pair and a lone formatter on an in-memory sink, so
 * the expected bytes come from the formatters themselves. Further tests vary what stands at the
 * target path (nothing, an older document, a directory, a FIFO, a symbolic link) and look at the
 * path and the directory's entries afterwards. The document is complete only once the run has
 * ended, so the full text is compared after that point.
 */
#include "runner/reporting/junit_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/reporting/report_formatter.hpp"
#include "testing/files.hpp"
#include "testing/report_fakes.hpp"
#include "testing/scratch_dir.hpp"

namespace runner {
namespace {

using namespace test_support;
using std::chrono::milliseconds;
using test_support::file_bytes;

/// A run with every kind of case result, captured output that needs escaping and a seed.
void scripted_run(ReportFormatter& report) {
  ScriptedRun run(report);
  // Five cases follow, the ignored one included; the second argument is the seed.
  run.start(5, 7);
  run.run(test_case("golden_list"), result::Ok{}, milliseconds(2), "listed 0 sessions\n");
  // The message needs attribute escaping for its quotes, angle bracket and ampersand, while the
  // output holds "]]>", which would close a CDATA section early. Durations count nanoseconds, so
  // 12'000'000 is 12 ms.
  run.run(test_case("golden_setup"), result::FailedWithMessage{"left: \"a<b\"\n right: \"a&b\""},
          Duration(12'000'000), "payload: <?xml?> and ]]> end\n");
  run.run(test_case("golden_plain"), result::Failed{}, Duration(987'654), "plain\n");
  run.run(ignored_case("golden_stop_all", "waits"), result::Ignored{});
  run.run(test_case("golden_late"), result::TimedOut{}, std::chrono::seconds(3), "dropped");
  run.end(std::chrono::seconds(4));
}

/// What `format` writes for the scripted run, alone on its sink.
std::string bytes_alone(ReportSettings settings, ReportFormat format) {
  // The settings are a copy, so replacing the format leaves the caller's as they were.
  settings.format = format;
  SinkRecord record;
  // The formatter is a temporary that is gone at the end of this statement, before the record is
  // read.
  scripted_run(*make_formatter(settings, std::make_unique<StringSink>(record, false)));
  return record.bytes;
}

struct JunitFileTest : testing::Test {
  /// The names in the scratch directory, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives no fixed order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<ReportFormatter> make(SinkRecord& primary, const std::filesystem::path& path,
                                        ReportSettings settings = {}) {
    // The format in the settings decides only the primary report; the file gets JUnit whatever it
    // says.
    return with_junit_file(make_formatter(settings, std::make_unique<StringSink>(primary, false)),
                           path.string(), settings);
  }

  test_support::ScratchDir dir_;
  // Initialised from dir_, so it has to stay declared after it.
  std::filesystem::path path_ = dir_.path() / "test.xml";
};

TEST_F(JunitFileTest, FileHoldsTheJunitFormatsBytesAndThePrimaryItsOwn) {
  for (const ReportFormat format :
       {ReportFormat::Pretty, ReportFormat::Terse, ReportFormat::Json, ReportFormat::Junit}) {
    for (const bool show_output : {false, true}) {
      // Doubling the format leaves the last bit for the flag, so each combination has its own
      // number in a failure trace.
      SCOPED_TRACE(static_cast<int>(format) * 2 + show_output);
      ReportSettings settings;
      settings.format = format;
      settings.show_output = show_output;
      SinkRecord primary;
      // The path is the same in all eight rounds, so from the second on this also replaces a
      // finished document; appended or leftover bytes would fail the comparison below.
      scripted_run(*make(primary, path_, settings));
      EXPECT_EQ(primary.bytes, bytes_alone(settings, format));
      EXPECT_EQ(file_bytes(path_), bytes_alone(settings, ReportFormat::Junit));
    }
  }
}

TEST_F(JunitFileTest, DocumentReachesItsPathOnlyWhenTheRunEnds) {
  test_support::write_file(path_, "the previous run's document");
  SinkRecord primary;
  const auto report = make(primary, path_);
  ScriptedRun run(*report);
  run.start(1);
  run.run(test_case("golden_setup"), result::Ok{});
  // A reader meanwhile finds the previous document whole, and the new one beside it unnamed.
  EXPECT_EQ(file_bytes(path_), "the previous run's document");
  const std::vector<std::string> during = entries();
  ASSERT_EQ(during.size(), 2U);
  // A dot sorts before "t", which puts the temporary file first and test.xml second.
  EXPECT_TRUE(during[0].starts_with(".test.xml.tmp-")) << during[0];
  // One case is already reported, yet only the XML declaration is written: the counts stand in the
  // suite's opening tag, ahead of the cases, and are known only at the end.
  EXPECT_EQ(file_bytes(dir_.path() / during[0]), R"(<?xml version="1.0" encoding="UTF-8"?>)");
  EXPECT_TRUE(run.end(milliseconds(1)));
  EXPECT_EQ(entries(), std::vector<std::string>{"test.xml"});
  EXPECT_EQ(
      file_bytes(path_),
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0" failures="0" tests="1" skipped="0" ><testcase classname="integration" name="golden_setup" time="0"/><system-out/><system-err/></testsuite></testsuites>)"
      "\n");
}

TEST_F(JunitFileTest, RunThatEndsEarlyLeavesNeitherDocumentNorTemporaryFile) {
  {
    SinkRecord primary;
    // Declared after the record its sink writes to, so that it is destroyed first.
    const auto report = make(primary, path_);
    ScriptedRun run(*report);
    run.start(2);
    // One of the two announced cases is reported and end() is not called; leaving the block
    // destroys the report in that state.
    run.run(test_case("golden_setup"), result::Ok{});
  }
  EXPECT_TRUE(entries().empty());
}

TEST_F(JunitFileTest, VerdictIsThePrimaryReportsWhateverTheFile) {
  SinkRecord primary;
  const auto report = make(primary, path_);
  ScriptedRun run(*report);
  run.start(1);
  run.run(test_case("golden_setup"), result::Failed{});
  // The verdict is false because a case failed, although the document itself was written, as the
  // next check shows.
  EXPECT_FALSE(run.end(milliseconds(1)));
  EXPECT_NE(file_bytes(path_).find(R"(failures="1")"), std::string::npos);
}

TEST_F(JunitFileTest, DirectoryThatIsMissingFailsBeforeAnythingIsWritten) {
  SinkRecord primary;
  try {
    // The result is dropped because building the report is what has to throw, before any run
    // starts.
    make(primary, dir_.path() / "missing" / "test.xml");
    ADD_FAILURE() << "a file in a missing directory was created";
  } catch (const IoError& error) {
    EXPECT_EQ(error.os_code(), ENOENT);
    // Only the front of the context is compared, since the end of the temporary name is not fixed.
    EXPECT_TRUE(error.context().starts_with("cannot create the JUnit file " +
                                            (dir_.path() / "missing" / ".test.xml.tmp-").string()))
        << error.context();
  }
  EXPECT_EQ(primary.bytes, "");
}

TEST_F(JunitFileTest, PathTakenByADirectoryFailsBeforeAnythingIsWrittenAndLeavesItAlone) {
  std::filesystem::create_directory(path_);
  SinkRecord primary;
  try {
    make(primary, path_);
    ADD_FAILURE() << "a directory was taken for the document";
  } catch (const IoError& error) {
    EXPECT_EQ(error.os_code(), EISDIR);
    // Here the context names the target itself, not a temporary file beside it.
    EXPECT_EQ(error.context(), "cannot create the JUnit file " + path_.string());
  }
  EXPECT_EQ(primary.bytes, "");
  EXPECT_EQ(entries(), std::vector<std::string>{"test.xml"});
  EXPECT_TRUE(std::filesystem::is_directory(path_));
}

TEST_F(JunitFileTest, FifoAtThePathGetsTheDocumentAndStaysAFifo) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  // A reader is there first, so that opening the FIFO for writing does not wait.
  const FileDescriptor reader =
      FileDescriptor::open(path_.c_str(), O_RDONLY | O_NONBLOCK, 0, "cannot open the FIFO");
  {
    SinkRecord primary;
    scripted_run(*make(primary, path_));
  }
  // Nothing reads until the run is over, so the document has to fit in the pipe's buffer. The
  // writing end must be closed by now: with a writer still open, a drained non-blocking FIFO gives
  // EAGAIN instead of end of file.
  EXPECT_EQ(reader.read_to_end("cannot read the FIFO"), bytes_alone({}, ReportFormat::Junit));
  EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(path_)));
  EXPECT_EQ(entries(), std::vector<std::string>{"test.xml"});
}

TEST_F(JunitFileTest, LinkAtThePathIsWrittenThroughAndStaysALink) {
  const struct {
    const char* what;
    const char* previous;  // what the link's target held, nothing when it did not exist
  } rows[] = {{"link to a file", "the previous run's document"}, {"dangling link", nullptr}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::filesystem::path linked = dir_.path() / "linked.xml";
    if (row.previous != nullptr) test_support::write_file(linked, row.previous);
    std::filesystem::create_symlink(linked, path_);
    {
      SinkRecord primary;
      scripted_run(*make(primary, path_));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_EQ(std::filesystem::read_symlink(path_), linked);
    EXPECT_EQ(file_bytes(linked), bytes_alone({}, ReportFormat::Junit));
    // No temporary file is left in the directory, and in the dangling row linked.xml now exists
    // because the document created it.
    EXPECT_EQ(entries(), (std::vector<std::string>{"linked.xml", "test.xml"}));
    // Both names go, since creating the link in the next row fails if its path is taken.
    std::filesystem::remove(path_);
    std::filesystem::remove(linked);
  }
}

TEST_F(JunitFileTest, LinkPlantedUnderAPredictableTemporaryNameIsNeverFollowed) {
  const std::filesystem::path victim = dir_.path() / "victim";
  test_support::write_file(victim, "someone else's");
  // With process id 4242 this is test.xml.4242.tmp, unlike the .test.xml.tmp- names the report
  // uses. The run must leave both this link and its target as they are.
  const std::filesystem::path planted =
      dir_.path() / ("test.xml." + std::to_string(::getpid()) + ".tmp");
  std::filesystem::create_symlink(victim, planted);
  {
    SinkRecord primary;
    scripted_run(*make(primary, path_));
  }
  EXPECT_EQ(file_bytes(victim), "someone else's");
  EXPECT_TRUE(std::filesystem::is_symlink(planted));
  EXPECT_FALSE(std::filesystem::is_symlink(path_));
  EXPECT_EQ(file_bytes(path_), bytes_alone({}, ReportFormat::Junit));
}

}  // namespace
}  // namespace runner
