/*
 * Checks how a directory of transcripts becomes runnable cases, using real files in scratch
 * directories. find_transcripts returns a variant: a string when one file's name refuses the whole
 * start, otherwise a TranscriptDiscovery. TranscriptCases then turns the files it found, or its
 * unlisted text, into cases. The tests look at the names and shown paths first, and some go on to
 * call the entries of the cases and compare the text they end with.
 */
#include "suite/transcripts/transcript_discovery.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "suite/transcripts/transcript_case.hpp"
#include "testing/as_case.hpp"
#include "testing/scratch_dir.hpp"
#include "testing/suite/suite_settings_scopes.hpp"

namespace suite {
namespace {

namespace fs = std::filesystem;
namespace test_support = runner::test_support;
using runner::test_support::ScratchDir;

// The content is one command that prints nothing and exits with 0, so a case that runs this file
// passes. The stream is a temporary, closed at the end of the statement, so the bytes are written
// before anything looks for the file.
void write_file(const fs::path& path) { std::ofstream(path) << "  $ true\n"; }

/// Each file found as "<case name> <path below the scratch directory> <shown path>".
std::vector<std::string> described(const TranscriptDiscovery& found, const fs::path& dir) {
  std::vector<std::string> lines;
  for (const TranscriptFile& file : found.files) {
    // The path is taken relative to the scratch directory so that the expected strings need not
    // know where that directory lies.
    lines.push_back(file.case_name + " " + file.path.lexically_relative(dir).string() + " " +
                    file.shown_path);
  }
  return lines;
}

TEST(TranscriptDiscovery, OnlyDotTFilesAreCasesInNameOrder) {
  const ScratchDir dir;
  // Made out of order: the listing order of a directory is no order at all.
  write_file(dir.path() / "b-c_1.t");
  // "x.t.new" has ".t" inside its name but not at its end, and the ending of "notes.txt" merely
  // starts with ".t". Both are passed over without refusing the start.
  write_file(dir.path() / "x.t.new");
  write_file(dir.path() / "notes.txt");
  write_file(dir.path() / "a.t");
  const auto found = find_transcripts(dir.path(), "shown/dir");
  // The streamed std::get runs only when the assertion fails, which is when the variant holds the
  // refusal text; run on success it would throw.
  ASSERT_TRUE(std::holds_alternative<TranscriptDiscovery>(found)) << std::get<std::string>(found);
  const TranscriptDiscovery& discovery = std::get<TranscriptDiscovery>(found);
  EXPECT_EQ(described(discovery, dir.path()),
            (std::vector<std::string>{"golden_a a.t shown/dir/a.t",
                                      "golden_b-c_1 b-c_1.t shown/dir/b-c_1.t"}));
  EXPECT_EQ(discovery.unlisted, std::nullopt);
}

// Skipped, such an entry would leave a transcript unchecked in silence; a link to a transcript
// is that transcript.
TEST(TranscriptDiscovery, AnEntryThatIsNoRegularFileFailsItsOwnCaseSayingWhy) {
  const ScratchDir dir;
  // Kept apart from the listed directory, so that real.t is found through its link alone and does
  // not add a case of its own.
  const ScratchDir elsewhere;
  // The target is never made, so the link itself exists while opening it gives "No such file or
  // directory".
  fs::create_symlink(dir.path() / "missing", dir.path() / "dangling.t");
  // This device can be opened and read but has no end, so reading it to the end would never
  // finish; the case has to stop on the kind of file instead.
  fs::create_symlink("/dev/zero", dir.path() / "zero.t");
  fs::create_directory(dir.path() / "folder.t");
  write_file(elsewhere.path() / "real.t");
  fs::create_symlink(elsewhere.path() / "real.t", dir.path() / "linked.t");
  // An editor's lock on a transcript while it is edited: under no case's name, left alone.
  fs::create_symlink("someone@host.1234", dir.path() / ".#linked.t");
  const auto found = find_transcripts(dir.path(), "shown/dir");
  ASSERT_TRUE(std::holds_alternative<TranscriptDiscovery>(found)) << std::get<std::string>(found);
  // Discovery lists the broken entries beside the good one and reports nothing itself; what is
  // wrong with each shows only when its case runs.
  EXPECT_EQ(described(std::get<TranscriptDiscovery>(found), dir.path()),
            (std::vector<std::string>{"golden_dangling dangling.t shown/dir/dangling.t",
                                      "golden_folder folder.t shown/dir/folder.t",
                                      "golden_linked linked.t shown/dir/linked.t",
                                      "golden_zero zero.t shown/dir/zero.t"}));

  // A named object, so that it lives until the test ends, past the loop that runs the cases.
  const test_support::ScopedSuiteSettings homes(test_support::homes_in(elsewhere.path()));
  const TranscriptCases cases(std::get<TranscriptDiscovery>(found));
  // In the order of the cases, which is name order and not the order of creation above. The
  // nullopt belongs to linked.t, the one entry that leads to a real transcript and so does not
  // stop.
  const std::optional<std::string> stops[] = {
      "cannot read shown/dir/dangling.t: No such file or directory",
      "cannot read shown/dir/folder.t: Is a directory",
      std::nullopt,
      "cannot read shown/dir/zero.t: not a regular file",
  };
  // Has to stop the test on a mismatch, since the loop uses one index for both lists.
  ASSERT_EQ(cases.cases().size(), std::size(stops));
  for (std::size_t i = 0; i < std::size(stops); ++i) {
    const runner::TestCase& one = cases.cases()[i];
    SCOPED_TRACE(one.descriptor.name);
    const test_support::AsCaseEnd end =
        test_support::run_as_case("golden_case", [&] { std::get<runner::TestEntry>(one.entry)(); });
    EXPECT_EQ(end.stop, stops[i]) << end.printed;
  }
}

TEST(TranscriptDiscovery, AFileWhoseStemIsNoCaseNameRefusesTheStartNamingIt) {
  const ScratchDir dir;
  write_file(dir.path() / "a.t");
  write_file(dir.path() / "bad name.t");
  const auto found = find_transcripts(dir.path(), "tests/golden/tarv");
  ASSERT_TRUE(std::holds_alternative<std::string>(found));
  // One bad name is enough: a.t beside it is fine, yet the result is the refusal and not a
  // discovery with one file. The text names the file by the shown directory, not by the scratch
  // path.
  EXPECT_EQ(std::get<std::string>(found),
            "tests/golden/tarv/bad name.t: not a transcript case: a case's name holds only ASCII "
            "letters, digits, \"_\" and \"-\" before \".t\"");
}

TEST(TranscriptDiscovery, ADirectoryThatCannotBeListedIsOneFailingCase) {
  const ScratchDir dir;
  // A regular file where a directory is expected, for the "Not a directory" row.
  write_file(dir.path() / "plain");
  const struct {
    const char* what;
    fs::path dir;
    std::string unlisted;
  } table[] = {
      {"missing", dir.path() / "missing",
       "cannot list the transcripts in shown/dir: No such file or directory"},
      {"a file", dir.path() / "plain", "cannot list the transcripts in shown/dir: Not a directory"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    const auto found = find_transcripts(row.dir, "shown/dir");
    ASSERT_TRUE(std::holds_alternative<TranscriptDiscovery>(found)) << std::get<std::string>(found);
    const TranscriptDiscovery& discovery = std::get<TranscriptDiscovery>(found);
    EXPECT_TRUE(discovery.files.empty());
    EXPECT_EQ(discovery.unlisted, row.unlisted);

    const TranscriptCases cases(discovery);
    ASSERT_EQ(cases.cases().size(), 1u);
    const runner::TestCase& stand_in = cases.cases().front();
    EXPECT_EQ(stand_in.descriptor.name, "golden_transcripts");
    EXPECT_EQ(stand_in.descriptor.kind, runner::CaseKind::Integration);
    ASSERT_TRUE(std::holds_alternative<runner::TestEntry>(stand_in.entry));
    // Calling the entry returns the same text that discovery stored, so the reason reaches the
    // report unchanged.
    EXPECT_EQ(std::get<runner::TestEntry>(stand_in.entry)(), row.unlisted);
  }
}

TEST(TranscriptCases, EachFileIsAnIntegrationCaseAtTheFirstLineOfItsShownPath) {
  TranscriptDiscovery found;
  // Nothing needs to exist at these paths: the entries are not called here, and the descriptors
  // are compared with the case name and the shown path alone.
  found.files = {{"golden_a", "/somewhere/a.t", "tests/golden/tarv/a.t"},
                 {"golden_b", "/somewhere/b.t", "tests/golden/tarv/b.t"}};
  const TranscriptCases cases(found);
  ASSERT_EQ(cases.cases().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const runner::CaseDescriptor& descriptor = cases.cases()[i].descriptor;
    SCOPED_TRACE(found.files[i].case_name);
    EXPECT_EQ(descriptor.name, found.files[i].case_name);
    EXPECT_EQ(descriptor.source_path, found.files[i].shown_path);
    EXPECT_EQ(descriptor.start_line, 1u);
    EXPECT_EQ(descriptor.kind, runner::CaseKind::Integration);
    EXPECT_FALSE(descriptor.ignore);
    EXPECT_TRUE(std::holds_alternative<runner::TestEntry>(cases.cases()[i].entry));
  }
}

}  // namespace
}  // namespace suite
