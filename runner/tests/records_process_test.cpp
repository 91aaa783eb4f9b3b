// Runs of the fixture executable that leave records, read them back and act on them.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runner/records/record_directory.hpp"
#include "runner/records/record_file.hpp"
#include "testing/child_run.hpp"
#include "testing/files.hpp"
#include "testing/normalise.hpp"
#include "testing/ready_fifo.hpp"
#include "testing/scratch_dir.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;
namespace test_support = runner::test_support;
using test_support::Finished;
using test_support::ScratchDir;
using Env = std::map<std::string, std::string>;

// With one thread the cases run one after another, so the report shows the order in which they
// were started. `fails_with_output` fails, hence the exit status 101 of a full run.
const std::vector<std::string> kThree = {"--test-threads",    "1",   "--exact", "passes",
                                         "fails_with_output", "slow"};

Finished run_fixture(const std::vector<std::string>& args, const Env& env) {
  test_support::ChildSetup setup;
  setup.args = args;
  setup.env = env;
  return test_support::run_child(RUNNER_FIXTURE_PATH, setup);
}

// Throws when the directory is missing, so a test whose run left no records fails here. The order
// of the paths is unspecified.
std::vector<fs::path> record_files(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  return files;
}

// The names of the cases in the order the report shows them starting: "test <name> ..." lines.
std::vector<std::string> started(const std::string& report) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < report.size()) {
    // A last line without a line end gives npos, which is cut down to the report's size; `start`
    // then passes the end and the loop stops.
    const std::size_t end = std::min(report.find('\n', start), report.size());
    const std::string_view line(report.data() + start, end - start);
    const std::size_t dots = line.find(" ...");
    // The summary `test result: ok. ...` line begins with `test ` as well; it is the text just
    // before the dots that matters, so a line without ` ...` is passed over.
    if (line.starts_with("test ") && dots != std::string_view::npos) {
      // 5 is the length of `test `: in `test slow ... ok` the dots are found at 9, and the 4
      // characters from 5 on are `slow`.
      names.emplace_back(line.substr(5, dots - 5));
    }
    start = end + 1;
  }
  return names;
}

// Masks what differs between two otherwise equal runs, the thread ids and the seconds taken, so
// that whole reports can be compared.
std::string normalised(const std::string& report) {
  return test_support::masked_seconds(test_support::without_thread_ids(report), "finished in ");
}

// gtest builds a new object for each test, so each has a scratch directory of its own and never
// reads another test's records. The records directory is not made here: that is left to history()
// or to the run itself.
class RecordsRun : public ::testing::Test {
 protected:
  fs::path records() const { return scratch_.path() / "records"; }
  Env env(Env more = {}) const {
    // emplace does not overwrite, so a records path already in `more` would be kept.
    more.emplace("TARV_TEST_RECORDS", records().string());
    return more;
  }
  // Earlier runs as a record file of their own: each name with its outcome and duration in ms.
  void history(const std::vector<std::tuple<std::string, RecordedOutcome, int>>& rows) const {
    std::vector<CaseRecord> written;
    for (const auto& [name, outcome, ms] : rows) {
      // The time 1 is older than that of a real run, so once a run has recorded the same case, its
      // record wins over this one.
      written.push_back(CaseRecord{name, RecordFields{outcome, std::chrono::milliseconds(ms), 1}});
    }
    write_record_file(records(), written, 1);
  }

  ScratchDir scratch_;
};

TEST_F(RecordsRun, TwoRunsAtOnceLeaveTwoWholeRecords) {
  // Without std::launch::async the library may put a call off until get(), and the two runs would
  // then follow each other instead of overlapping.
  auto first = std::async(std::launch::async, [&] { return run_fixture(kThree, env()); });
  auto second = std::async(std::launch::async, [&] { return run_fixture(kThree, env()); });
  // get() waits for its run to end. Both have to be done before the directory is listed, or a
  // record could still be pending.
  EXPECT_EQ(first.get().err, "");
  EXPECT_EQ(second.get().err, "");
  const std::vector<fs::path> files = record_files(records());
  ASSERT_EQ(files.size(), 2u);
  for (const fs::path& file : files) {
    const std::string bytes = test_support::file_bytes(file);
    const auto parsed = parse_record_file(bytes);
    ASSERT_TRUE(std::holds_alternative<std::vector<RecordLine>>(parsed)) << bytes;
    std::map<std::string, RecordedOutcome> outcomes;
    for (const RecordLine& line : std::get<std::vector<RecordLine>>(parsed)) {
      outcomes[std::string(line.name)] = line.fields.outcome;
      // A time in milliseconds, or one counted from the machine's start, would fall far below this
      // bound.
      EXPECT_GT(line.fields.ended_at_ns, 1'600'000'000'000'000'000);
    }
    EXPECT_EQ(outcomes, (std::map<std::string, RecordedOutcome>{
                            {"fails_with_output", RecordedOutcome::Failed},
                            {"passes", RecordedOutcome::Passed},
                            {"slow", RecordedOutcome::Passed}}));
  }
  const RecordBook book = read_record_directory(records(), [](std::string_view) {});
  // Both runs recorded `slow`, and the book keeps the one that ended later; the bound has to hold
  // for either.
  EXPECT_GE(book.latest("slow")->duration, std::chrono::milliseconds(300));
}

TEST_F(RecordsRun, RerunTakesOnlyWhatFailedAndSaysWhenNothingDid) {
  EXPECT_EQ(run_fixture(kThree, env()).status, 101);
  // Selects from the records the run above left, and adds a record file of its own in which
  // `fails_with_output` has failed again.
  const Finished rerun = run_fixture(kThree, env({{"TARV_TEST_RERUN", "failed"}}));
  EXPECT_EQ(rerun.status, 101);
  EXPECT_EQ(started(rerun.out), std::vector<std::string>{"fails_with_output"});
  EXPECT_EQ(rerun.err, "");

  const std::vector<std::string> passing = {"--exact", "passes", "slow"};
  // The latest record of `fails_with_output` is still a failure, but this run does not select that
  // case, so nothing is left to rerun. That is a success with an ordinary empty report, and the
  // notice goes to stderr.
  const Finished nothing = run_fixture(passing, env({{"TARV_TEST_RERUN", "failed"}}));
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.err, "nothing to rerun: no selected case failed in its latest record\n");
  EXPECT_EQ(normalised(nothing.out), R"(
running 0 tests

test result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 13 filtered out; finished in #.##s

)");
}

TEST_F(RecordsRun, OrdersFromTheRecordsStartWhatFailedOrTheSlowestFirst) {
  // `slow` is interrupted, which counts as failed, so it goes first. The other two passed and keep
  // their usual order: their 900 ms and 5 ms play no part here.
  history({{"passes", RecordedOutcome::Passed, 900},
           {"slow", RecordedOutcome::Interrupted, 20},
           {"fails_with_output", RecordedOutcome::Passed, 5}});
  const Finished failed_first = run_fixture(kThree, env({{"TARV_TEST_ORDER", "failed-first"}}));
  EXPECT_EQ(started(failed_first.out),
            (std::vector<std::string>{"slow", "fails_with_output", "passes"}));
  // In a directory of their own, so that the run above does not count.
  ScratchDir fresh;
  const fs::path other = fresh.path() / "records";
  const std::vector<CaseRecord> timed = {
      CaseRecord{"passes", RecordFields{RecordedOutcome::Passed, std::chrono::seconds(9), 1}},
      CaseRecord{"slow", RecordFields{RecordedOutcome::Passed, std::chrono::seconds(3), 1}}};
  // Leaves `fails_with_output` out, so that its place rests on an estimate.
  write_record_file(other, timed, 1);
  const Finished slowest = run_fixture(
      kThree, Env{{"TARV_TEST_RECORDS", other.string()}, {"TARV_TEST_ORDER", "slowest-first"}});
  // fails_with_output has no record: it counts as the median of 9 s and 3 s, the lower, 3 s,
  // and so ties with slow, before which it stands in the usual order.
  EXPECT_EQ(started(slowest.out),
            (std::vector<std::string>{"passes", "fails_with_output", "slow"}));
  EXPECT_EQ(slowest.err, "");
}

TEST_F(RecordsRun, UnderABuildSystemsTestProtocolRecordsGoToItsOutputs) {
  const fs::path outputs = scratch_.path() / "outputs";
  fs::create_directory(outputs);
  const Finished run = run_fixture(
      {"--exact", "passes"},
      Env{{"TARV_TEST_RECORDS", ""}, {"TEST_UNDECLARED_OUTPUTS_DIR", outputs.string()}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The directory bears the executable's file name, `.records` added, which keeps executables with
  // different names apart in one outputs directory.
  const fs::path dir = outputs / (fs::path(RUNNER_FIXTURE_PATH).filename().string() + ".records");
  ASSERT_EQ(record_files(dir).size(), 1u);
  EXPECT_TRUE(read_record_directory(dir, [](std::string_view) {}).latest("passes"));
}

TEST_F(RecordsRun, ARecordThatCannotBeWrittenIsOneWarningAndChangesNothingElse) {
  // The yardstick: the run below must match it in status and masked report, and may differ only on
  // stderr.
  const Finished kept = run_fixture(kThree, env());
  test_support::write_file(scratch_.path() / "file", "");
  const fs::path unwritable = scratch_.path() / "file" / "records";
  const Finished lost = run_fixture(kThree, Env{{"TARV_TEST_RECORDS", unwritable.string()}});
  EXPECT_EQ(lost.status, kept.status);
  EXPECT_EQ(normalised(lost.out), normalised(kept.out));
  // The whole of stderr is compared, so a second warning would fail the test too.
  EXPECT_EQ(lost.err,
            "warning: this run's record was not written: cannot create the records "
            "directory " +
                unwritable.string() + ": not a directory (os error 20): Not a directory\n");
}

TEST_F(RecordsRun, ABadRecordFileIsSkippedWithAWarningAndTheRunGoesOn) {
  history({{"passes", RecordedOutcome::Failed, 1}});
  // The cut file calls `slow` failed. Were its one line believed, the rerun would start `slow` as
  // well as `passes`.
  test_support::write_file(records() / "0-cut.rec", "tarv-records 1\n1 1 failed slow\n");
  const Finished rerun = run_fixture(kThree, env({{"TARV_TEST_RERUN", "failed"}}));
  // `passes` is taken because history() recorded it as failed; it passes now, so the run ends with
  // 0.
  EXPECT_EQ(rerun.status, 0);
  EXPECT_EQ(started(rerun.out), std::vector<std::string>{"passes"});
  EXPECT_EQ(rerun.err, "warning: skipped the record file " + (records() / "0-cut.rec").string() +
                           ": cut short (no closing `end` line)\n");
}

TEST_F(RecordsRun, TimingsAreWrittenFromTheRecordsAndAFailedWriteIsAWarning) {
  const fs::path timings = scratch_.path() / "timings.jsonl";
  // This case is not selected below, so its 2500 ms can come only from the records: the timings
  // cover the book, not just the cases of this run.
  history({{"fails_with_output", RecordedOutcome::Passed, 2500}});
  const Finished run = run_fixture({"--exact", "passes", "slow"},
                                   env({{"TARV_TEST_WRITE_TIMINGS", timings.string()}}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The lines stand in the order of the names. `passes` has to stay below 10 ms, and `slow` must
  // be written in steps of 10 ms: 300 or 310 matches, 304 does not.
  EXPECT_TRUE(std::regex_match(test_support::file_bytes(timings),
                               std::regex("\\{\"name\":\"fails_with_output\",\"ms\":2500\\}\n"
                                          "\\{\"name\":\"passes\",\"ms\":[0-9]\\}\n"
                                          "\\{\"name\":\"slow\",\"ms\":3[0-9]0\\}\n")))
      << test_support::file_bytes(timings);

  // Nothing makes the directory `missing`, so the file cannot be created. The case itself passed,
  // and the status stays 0.
  const fs::path unwritable = scratch_.path() / "missing" / "timings.jsonl";
  const Finished failed =
      run_fixture({"--exact", "passes"}, env({{"TARV_TEST_WRITE_TIMINGS", unwritable.string()}}));
  EXPECT_EQ(failed.status, 0);
  EXPECT_TRUE(failed.err.starts_with("warning: the timings file was not written: cannot create "))
      << failed.err;
  // One line end in stderr means one warning.
  EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
}

TEST_F(RecordsRun, AValueThatCannotBeUsedEndsTheProcessBeforeTheReport) {
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"TARV_TEST_RERUN", "everything"}, {"TARV_TEST_ORDER", "random"}}) {
    // A value outside the known ones is refused before the first line of the report, so stdout
    // stays empty. The message must name both the variable and the value given.
    const Finished run = run_fixture({"--exact", "passes"}, env({{name, value}}));
    EXPECT_EQ(run.status, 101) << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_TRUE(run.err.starts_with("error: " + name + " is `" + value + "`, should be "))
        << run.err;
  }
  // Each of the two settings asks for an order of its own. The pair is refused, so neither
  // silently wins over the other.
  const Finished both =
      run_fixture({"--exact", "passes", "--shuffle-seed", "1", "-Zunstable-options"},
                  env({{"TARV_TEST_ORDER", "slowest-first"}, {"TARV_TEST_UNSTABLE", "1"}}));
  EXPECT_EQ(both.status, 101);
  EXPECT_EQ(both.out, "");
  EXPECT_EQ(both.err,
            "error: TARV_TEST_ORDER=slowest-first cannot be combined with --shuffle-seed: a "
            "shuffled run takes the shuffle's order.\n");
  // The runs of the loop above share this directory, so the check covers them too.
  EXPECT_FALSE(fs::exists(records())) << "a refused run leaves no record";
}

// An interrupt still leaves the run's record: the case it cut short counts as interrupted, and
// so a rerun takes it again.
TEST_F(RecordsRun, ACaseAnInterruptCutShortIsRecordedAsInterrupted) {
  // Made before the child starts, as the child learns its path from the environment.
  test_support::ReadyFifo ready(scratch_.path() / "ready");
  test_support::ChildSetup setup;
  // With one thread `passes` has ended before `waits_until_given_up` starts, so the signal finds
  // exactly one case running.
  setup.args = {"--test-threads", "1", "--exact", "passes", "waits_until_given_up"};
  setup.env = env({{"RUNNER_FIXTURE_FAULTS", "1"},
                   {"RUNNER_FIXTURE_READY", ready.path().string()},
                   {"TARV_TEST_GRACE_MS", "100"}});
  // Called while the child runs. The line from the FIFO shows that the case has begun; a signal
  // sent earlier could arrive with nothing to cut short. A failed ASSERT returns from this lambda
  // only, so the signal is then not sent and the test goes on below.
  setup.while_running = [&](pid_t child) {
    ASSERT_TRUE(ready.next_line(std::chrono::seconds(10)).has_value());
    ::kill(child, SIGTERM);
  };
  const Finished run = test_support::run_child(RUNNER_FIXTURE_PATH, setup);
  // The child has to die of the signal instead of exiting with a code; `status` then holds the
  // signal's number. The record must therefore be finished before the process ends itself.
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.status, SIGTERM);
  const RecordBook book = read_record_directory(records(), [](std::string_view) {});
  // An ASSERT, as the lines below dereference the optional.
  ASSERT_TRUE(book.latest("waits_until_given_up"));
  EXPECT_EQ(book.latest("waits_until_given_up")->outcome, RecordedOutcome::Interrupted);
  EXPECT_GT(book.latest("waits_until_given_up")->duration, Duration::zero());
  // A case that ended before the signal keeps its own outcome.
  EXPECT_EQ(book.latest("passes")->outcome, RecordedOutcome::Passed);
}

}  // namespace
}  // namespace runner
