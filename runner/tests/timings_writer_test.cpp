/*
 * Checks how recorded durations become the timings file: they are rounded, a previous value stays
 * when the new one is close to it, cases outside the suite are dropped, and the result is written
 * sorted, one JSON object per line. The steps are first tested alone on values in memory;
 * write_timings_file is then run on a scratch directory, starting from what the file holds.
 * Content that is not a timings file comes back as a message, while a failed write throws IoError.
 */
#include "runner/records/timings_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "runner/core/io_error.hpp"
#include "testing/files.hpp"
#include "testing/scratch_dir.hpp"

namespace runner {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using test_support::ScratchDir;

RecordFields took(Duration duration, RecordedOutcome outcome = RecordedOutcome::Passed) {
  return RecordFields{outcome, duration, 1};
}

// Halves round up, both to whole milliseconds (499 us gives 0, 500 us gives 1) and to two
// significant digits: 104 gives 100, 105 gives 110 and 98,765 gives 99,000.
TEST(TimingsWriter, DurationsAreRoundedToTwoSignificantDigitsOfMilliseconds) {
  struct Row {
    Duration duration;
    std::uint64_t ms;
  };
  const std::vector<Row> rows = {
      {Duration(0), 0},           {microseconds(499), 0},
      {microseconds(500), 1},     {milliseconds(7), 7},
      {microseconds(99400), 99},  {microseconds(99600), 100},
      {milliseconds(104), 100},   {milliseconds(105), 110},
      {milliseconds(1234), 1200}, {milliseconds(98765), 99000},
  };
  for (const Row& row : rows) EXPECT_EQ(rounded_ms(row.duration), row.ms) << row.duration.count();
}

// Either rule is enough. 100 and 150 differ by a factor of 1.5 and pass in both directions, 100
// and 160 do not. 0 and 5 pass by the slack; without it a previous 0 could not be kept against any
// longer time, as no factor bridges the two.
TEST(TimingsWriter, ThePreviousValueStaysWithinTheFactorOrTheSlack) {
  EXPECT_TRUE(keeps_previous(100, 150));
  EXPECT_TRUE(keeps_previous(150, 100));
  EXPECT_FALSE(keeps_previous(100, 160));
  EXPECT_FALSE(keeps_previous(160, 100));
  EXPECT_TRUE(keeps_previous(0, 5));
  EXPECT_FALSE(keeps_previous(0, 6));
}

// kept stays at 300 because 320 is within the factor, moved goes from 100 to 400, and new enters
// as 1200 although it failed. The ignored case keeps 70 instead of taking its zero duration, and
// the interrupted cut gets no entry. gone is dropped because the suite does not list it, as is the
// timed case outside the suite; untimed has no record and keeps 40.
TEST(TimingsWriter, UpdatesTheCasesTheRecordsTimeAndKeepsTheOthersOfTheSuite) {
  const Timings previous = {
      {"gone", 10}, {"kept", 300}, {"moved", 100}, {"untimed", 40}, {"ignored", 70}};
  RecordBook book;
  book.add("kept", took(milliseconds(320)));
  book.add("moved", took(milliseconds(400)));
  book.add("new", took(milliseconds(1234), RecordedOutcome::Failed));
  book.add("ignored", took(Duration(0), RecordedOutcome::Ignored));
  book.add("cut", took(milliseconds(5), RecordedOutcome::Interrupted));
  book.add("not in the suite", took(milliseconds(5)));
  const std::vector<std::string> known = {"cut", "ignored", "kept", "moved", "new", "untimed"};
  EXPECT_EQ(
      updated_timings(previous, book, known),
      (Timings{{"ignored", 70}, {"kept", 300}, {"moved", 400}, {"new", 1200}, {"untimed", 40}}));
}

TEST(TimingsWriter, TextIsOneObjectPerLineSortedByNameInByteOrder) {
  // Bytes decide the order: B (0x42), a (0x61), b (0x62), then the first byte of the accented
  // letter (0xc3).
  const Timings timings = {{"b", 5}, {"a \"quoted\"\\", 0}, {"\xc3\xa9", 12}, {"B", 1}};
  const std::string text = timings_text(timings);
  EXPECT_EQ(text,
            "{\"name\":\"B\",\"ms\":1}\n"
            "{\"name\":\"a \\\"quoted\\\"\\\\\",\"ms\":0}\n"
            "{\"name\":\"b\",\"ms\":5}\n"
            "{\"name\":\"\xc3\xa9\",\"ms\":12}\n");
  const auto parsed = parse_previous_timings(text, "t.jsonl");
  ASSERT_TRUE(std::holds_alternative<Timings>(parsed));
  EXPECT_EQ(std::get<Timings>(parsed), timings);
}

// The file may have been written by hand or by another JSON writer since: whatever the reader of
// timings files takes, the writer takes too, rounded to whole milliseconds.
TEST(TimingsWriter, TakesWhatAnyJsonWriterWrote) {
  const std::pair<std::string, Timings> rows[] = {
      {"{\"name\":\"a\\u0009\\/\\ud83d\\ude00\\u00e9\",\"ms\":3}\n\n",
       {{"a\t/\xf0\x9f\x98\x80\xc3\xa9", 3}}},
      {"{ \"ms\" : 1.5 , \"name\" : \"b\" }\n", {{"b", 2}}},
      {"{\"name\":\"c\",\"ms\":1,\"note\":\"hand-made\"} \n", {{"c", 1}}},
  };
  for (const auto& [text, timings] : rows) {
    const auto parsed = parse_previous_timings(text, "t.jsonl");
    ASSERT_TRUE(std::holds_alternative<Timings>(parsed)) << text;
    EXPECT_EQ(std::get<Timings>(parsed), timings) << text;
  }
}

TEST(TimingsWriter, WhatIsNoTimingsFileIsRefusedWithItsFileAndLine) {
  for (const std::string text :
       {"{\"name\":\"a\",\"ms\":1}\n{\"name\":\"b\",\"ms\":-1}\n", "{\"name\":\"a\\q\",\"ms\":1}\n",
        "{\"name\":\"\\udc00\",\"ms\":1}\n", "{\"name\":\"a\"}\n"}) {
    const auto parsed = parse_previous_timings(text, "t.jsonl");
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
    const std::string line = text.starts_with("{\"name\":\"a\",\"ms\":1}\n") ? "2" : "1";
    EXPECT_TRUE(std::get<std::string>(parsed).starts_with("t.jsonl:" + line + ": "))
        << std::get<std::string>(parsed);
  }
}

// What the file held is merged in, however it was written (a file reformatted by hand is still
// a timings file), and the file is written whole again in the writer's own form.
TEST(TimingsWriter, WritesTheFileWholeMergedWithWhatItHeld) {
  const struct {
    const char* held;
    const char* written;
  } rows[] = {
      {"{\"name\":\"other\",\"ms\":40}\n",
       "{\"name\":\"one\",\"ms\":30}\n{\"name\":\"other\",\"ms\":40}\n"},
      {"{ \"ms\": 41, \"name\": \"other\" }\n",
       "{\"name\":\"one\",\"ms\":30}\n{\"name\":\"other\",\"ms\":41}\n"},
  };
  for (const auto& row : rows) {
    // A new directory for each row, so that the count of entries below sees only this row's file.
    const ScratchDir scratch;
    const std::filesystem::path file = scratch.path() / "timings.jsonl";
    test_support::write_file(file, row.held);
    RecordBook book;
    book.add("one", took(milliseconds(30)));
    // An empty optional means the write succeeded. other has no record here and stays because the
    // suite's list names it.
    EXPECT_EQ(write_timings_file(file, book, std::vector<std::string>{"one", "other"}),
              std::nullopt);
    EXPECT_EQ(test_support::file_bytes(file), row.written);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file may stay";
  }
}

TEST(TimingsWriter, AFileThatIsNoTimingsFileIsLeftAsItIs) {
  const ScratchDir scratch;
  const std::filesystem::path file = scratch.path() / "timings.jsonl";
  test_support::write_file(file, "{ \"name\": \"hand\" }\n");
  const std::optional<std::string> refused =
      write_timings_file(file, RecordBook(), std::vector<std::string>{"one"});
  // Stops the test on an empty optional, since the next line dereferences it.
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->starts_with(file.string() + ":1: ")) << *refused;
  EXPECT_EQ(test_support::file_bytes(file), "{ \"name\": \"hand\" }\n");
}

TEST(TimingsWriter, AFileThatCannotBeWrittenIsAnIoError) {
  const ScratchDir scratch;
  // The parent directory is never created, so the file cannot be made there.
  EXPECT_THROW(write_timings_file(scratch.path() / "missing" / "timings.jsonl", RecordBook(),
                                  std::vector<std::string>{}),
               IoError);
}

}  // namespace
}  // namespace runner
