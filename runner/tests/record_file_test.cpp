/*
 * Fixes the text format of a record file from both sides: the exact bytes written for given
 * records, and the records or the reason for refusal read from given bytes. Records go through
 * record_file_text and come back through parse_record_file, whose variant holds either the case
 * lines or the reason as a string. The last tests leave the text aside and check which record a
 * RecordBook keeps for a case, and how a case's result becomes the outcome that decides on a
 * rerun.
 */
#include "runner/records/record_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "runner/records/record_book.hpp"

namespace runner {
namespace {

using std::chrono::milliseconds;

CaseRecord record(std::string name, RecordedOutcome outcome, Duration duration, std::int64_t at) {
  return CaseRecord{std::move(name), RecordFields{outcome, duration, at}};
}

// A refusal fails the calling test with the parser's reason and yields an empty vector. A file
// without cases yields the same vector, so only that recorded failure tells the two apart.
std::vector<CaseRecord> read_back(const std::string& text) {
  auto parsed = parse_record_file(text);
  if (const std::string* reason = std::get_if<std::string>(&parsed)) {
    ADD_FAILURE() << *reason;
    return {};
  }
  std::vector<CaseRecord> records;
  for (const RecordLine& line : std::get<std::vector<RecordLine>>(parsed)) {
    records.push_back(CaseRecord{std::string(line.name), line.fields});
  }
  return records;
}

TEST(RecordFile, TextIsTheHeaderOneLinePerCaseAndTheClosingCount) {
  const std::vector<CaseRecord> records = {
      record("a case", RecordedOutcome::Passed, milliseconds(12), 1700000000000000000),
      record("b", RecordedOutcome::TimedOut, Duration(5), 7),
  };
  // The time comes first, then the duration in nanoseconds: 12 ms is written as 12000000. The
  // closing line counts the case lines, not the header.
  EXPECT_EQ(record_file_text(records),
            "tarv-records 1\n"
            "1700000000000000000 12000000 passed a case\n"
            "7 5 timed-out b\n"
            "end 2\n");
}

TEST(RecordFile, EveryOutcomeAndAnyNameReadBackAsWritten) {
  // The name is the rest of its line after the outcome, so double and trailing spaces, tabs and
  // UTF-8 bytes need no escaping.
  const std::vector<CaseRecord> records = {
      record("passes", RecordedOutcome::Passed, milliseconds(1), 10),
      record("odd name; with [brackets] and  spaces ", RecordedOutcome::Failed, Duration(0), 11),
      record("golden_ignored", RecordedOutcome::Ignored, Duration(3), 12),
      record("golden_slow", RecordedOutcome::TimedOut, milliseconds(90000), 13),
      record("cut", RecordedOutcome::Interrupted, milliseconds(4), 14),
      record("tab\tand \xc3\xa9", RecordedOutcome::Passed, Duration(1), 15),
  };
  EXPECT_EQ(read_back(record_file_text(records)), records);
}

TEST(RecordFile, NoCaseIsAWholeFile) {
  EXPECT_EQ(record_file_text({}), "tarv-records 1\nend 0\n");
  EXPECT_EQ(read_back("tarv-records 1\nend 0\n"), std::vector<CaseRecord>{});
}

TEST(RecordFile, ANameNoLineCanCarryIsLeftOut) {
  // A line break would split the record over two lines. It is left out before the count is made,
  // so two records give `end 1`.
  const std::vector<CaseRecord> records = {record("two\nlines", RecordedOutcome::Passed, {}, 1),
                                           record("one", RecordedOutcome::Passed, {}, 2)};
  EXPECT_EQ(record_file_text(records), "tarv-records 1\n2 0 passed one\nend 1\n");
}

TEST(RecordFile, WhatIsNoWholeRecordFileIsRefusedSayingWhy) {
  struct Row {
    const char* what;
    std::string bytes;
    std::string reason;
  };
  const std::vector<Row> rows = {
      {"empty", "", "not a record file (its first line is not `tarv-records 1`)"},
      {"foreign", "{\"name\":\"x\"}\n",
       "not a record file (its first line is not `tarv-records 1`)"},
      {"another version", "tarv-records 2\nend 0\n",
       "written in another version of the record format (`tarv-records 2`)"},
      {"header alone", "tarv-records 1", "cut short after its first line"},
      {"cut inside a line", "tarv-records 1\n1 2 passed a\n3 4 pa",
       "cut short (its last line is not whole)"},
      {"cut after a line", "tarv-records 1\n1 2 passed a\n", "cut short (no closing `end` line)"},
      {"count differs", "tarv-records 1\n1 2 passed a\nend 2\n",
       "it holds 1 case lines, its closing line says 2"},
      {"closing line", "tarv-records 1\nend x\n", "its closing line does not read: `end x`"},
      {"unknown outcome", "tarv-records 1\n1 2 skipped a\nend 1\n", "line 2 does not read"},
      {"negative time", "tarv-records 1\n-1 2 passed a\nend 1\n", "line 2 does not read"},
      {"no name", "tarv-records 1\n1 2 passed a\n1 2 passed\nend 2\n", "line 3 does not read"},
  };
  for (const Row& row : rows) {
    auto parsed = parse_record_file(row.bytes);
    // Stops here on the wrong alternative, on which std::get would throw.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << row.what;
    EXPECT_EQ(std::get<std::string>(parsed), row.reason) << row.what;
  }
}

// The record's time decides: for `a` the older record comes second and is dropped, for `b` the
// newer one comes second and replaces the first. Adding the same record again changes nothing.
TEST(RecordBook, KeepsEachCasesLatestRecordWhateverTheOrderItCameIn) {
  RecordBook book;
  book.add("a", RecordFields{RecordedOutcome::Failed, Duration(1), 20});
  book.add("a", RecordFields{RecordedOutcome::Passed, Duration(2), 10});
  book.add("b", RecordFields{RecordedOutcome::Passed, Duration(3), 10});
  book.add("b", RecordFields{RecordedOutcome::TimedOut, Duration(4), 30});
  book.add("b", RecordFields{RecordedOutcome::TimedOut, Duration(4), 30});
  EXPECT_EQ(book.size(), 2u);
  EXPECT_EQ(book.latest("a"), (RecordFields{RecordedOutcome::Failed, Duration(1), 20}));
  EXPECT_EQ(book.latest("b"), (RecordFields{RecordedOutcome::TimedOut, Duration(4), 30}));
  EXPECT_EQ(book.latest("c"), std::nullopt);
}

TEST(RecordedOutcomes, RerunTakesWhatFailedTimedOutOrWasCutShort) {
  EXPECT_FALSE(needs_rerun(RecordedOutcome::Passed));
  EXPECT_FALSE(needs_rerun(RecordedOutcome::Ignored));
  EXPECT_TRUE(needs_rerun(RecordedOutcome::Failed));
  EXPECT_TRUE(needs_rerun(RecordedOutcome::TimedOut));
  EXPECT_TRUE(needs_rerun(RecordedOutcome::Interrupted));
  EXPECT_EQ(recorded_outcome(result::Ok{}, false), RecordedOutcome::Passed);
  EXPECT_EQ(recorded_outcome(result::Bench{}, false), RecordedOutcome::Passed);
  EXPECT_EQ(recorded_outcome(result::FailedWithMessage{"x"}, false), RecordedOutcome::Failed);
  EXPECT_EQ(recorded_outcome(result::Failed{}, false), RecordedOutcome::Failed);
  EXPECT_EQ(recorded_outcome(result::Ignored{}, false), RecordedOutcome::Ignored);
  EXPECT_EQ(recorded_outcome(result::TimedOut{}, false), RecordedOutcome::TimedOut);
  // The flag outranks the result: a case that failed while being cut short counts as interrupted,
  // not as failed.
  EXPECT_EQ(recorded_outcome(result::FailedWithMessage{"x"}, true), RecordedOutcome::Interrupted);
}

}  // namespace
}  // namespace runner
