/*
 * Checks transcript_name over a table of paths, each of which gives either a stem with its case
 * name or a refusal. The helper folds both outcomes into one string, so accepted and refused paths
 * share one table and one comparison.
 */
#include "suite/transcripts/transcript_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace suite {
namespace {

// A refusal gives its message as it is; a name gives "<stem> is <case name>", so "stop-All_2.t"
// becomes "stop-All_2 is golden_stop-All_2".
std::string named(const std::filesystem::path& path) {
  const auto result = transcript_name(path);
  if (const auto* refusal = std::get_if<TranscriptNameRefusal>(&result)) return refusal->message;
  const auto& name = std::get<TranscriptName>(result);
  return name.stem + " is " + name.case_name;
}

TEST(TranscriptName, TheStemNamesTheCaseOrTheFileIsRefusedByName) {
  // Only the last ".t" is taken off: "a.b.t" leaves "a.b", whose dot is not allowed.
  const struct {
    std::string path;
    std::string named;
  } table[] = {
      {"tests/golden/tarv/list_empty.t", "list_empty is golden_list_empty"},
      {"stop-All_2.t", "stop-All_2 is golden_stop-All_2"},
      {"t/bad name.t",
       "t/bad name.t: not a transcript case: a case's name holds only ASCII letters, digits, "
       "\"_\" and \"-\" before \".t\""},
      {"t/caf\xC3\xA9.t",
       "t/caf\xC3\xA9.t: not a transcript case: a case's name holds only ASCII letters, digits, "
       "\"_\" and \"-\" before \".t\""},
      {"t/a.b.t",
       "t/a.b.t: not a transcript case: a case's name holds only ASCII letters, digits, \"_\" "
       "and \"-\" before \".t\""},
      {"t/.t", "t/.t: not a transcript case: its name is \".t\" alone"},
      {"t/list.stdout", "t/list.stdout: not a transcript case: its name does not end with \".t\""},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(named(row.path), row.named);
  }
}

}  // namespace
}  // namespace suite
