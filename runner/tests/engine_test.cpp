/*
 * Runs the engine on small made-up cases and compares what it told the report, as lines of text,
 * with the expected lines. A fixture holds the cases and builds the seams: a made-up environment
 * and a factory for a FakeReport, which writes every call into a shared Recording. Some tests call
 * `run_console` or `list_console` directly, others go through `run_from_command_line` to cover
 * arguments, environment, hooks and error lines. Cases run on other threads, so a Recording can be
 * waited on and a Gate holds a case still until the test lets it go.
 */
#include "runner/engine/engine.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <variant>

#include "runner/containment/interrupt.hpp"
#include "runner/core/case_result.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/process_end.hpp"
#include "runner/engine/entry.hpp"
#include "runner/execution/bencher.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/failure.hpp"
#include "runner/execution/helper_thread.hpp"
#include "runner/execution/run_context.hpp"
#include "runner/selection/selection.hpp"
#include "runner/settings/variables.hpp"
#include "testing/files.hpp"
#include "testing/normalise.hpp"
#include "testing/scratch_dir.hpp"

namespace runner {
namespace {

using std::chrono::milliseconds;

// How long a case waits for something the test expects to happen at once; reached only when the
// engine is broken, and then the case gives up so the test fails instead of hanging.
constexpr auto kPatience = std::chrono::seconds(10);

// Everything the engine told the report, as lines, plus what the last call received.
struct Recording {
  // Guards `events` alone, the one field that cases read while a run is going on. The other fields
  // are filled in by FakeReport without the lock, and the tests read them after the run has
  // returned.
  std::mutex mutex;
  std::condition_variable added;
  std::vector<std::string> events;
  ReportSettings settings;
  std::vector<std::string> captured_seen;
  RunSummary final_summary;
  std::vector<result::Bench> measurements;
  /// When set, `case_result` and `list_entry` fail as a closed standard output would.
  bool fail_writes = false;

  void add(std::string event) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(std::move(event));
    }
    // Notified after the lock is released, so that a woken waiter can take the mutex at once.
    // Every waiter is woken because each may be waiting for a different event.
    added.notify_all();
  }
  bool has(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(events.begin(), events.end(), event) != events.end();
  }
  /// Waits until `event` has been recorded, at most `kPatience`; whether it was.
  bool wait_for(const std::string& event) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is checked before the first sleep, so an event recorded before the call
    // returns true at once. It is checked again after each wakeup, which covers wakeups for other
    // events, and false comes back only when the patience has run out.
    return added.wait_for(lock, kPatience, [&] {
      return std::find(events.begin(), events.end(), event) != events.end();
    });
  }
};

// Held shut by the test; cases wait at it until the test opens it.
class Gate {
 public:
  // Nothing shuts the gate again, so a case that arrives after `open` passes straight through, and
  // it does not matter which of the two comes first.
  void open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  /// Returns once the gate is open.
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Turns each call of the engine into one line of the Recording, such as "result b failed" or
// "list_end 2 1". The engine receives the report as a unique pointer, so the Recording is shared:
// the test can still read it when the report is gone.
class FakeReport : public ReportFormatter {
 public:
  explicit FakeReport(std::shared_ptr<Recording> recording) : recording_(std::move(recording)) {}

  void list_start() override { recording_->add("list_start"); }
  void list_entry(const CaseDescriptor& d, std::string_view kind) override {
    // Thrown before anything is recorded, so a failed write leaves no line for its entry.
    if (recording_->fail_writes) throw IoError(EPIPE, "cannot write the listing");
    recording_->add("list " + d.name + " " + std::string(kind));
  }
  void list_end(const ListSummary& s) override {
    recording_->add("list_end " + std::to_string(s.tests) + " " + std::to_string(s.ignored));
  }
  void run_start(std::uint64_t count, std::optional<std::uint64_t> seed) override {
    // Only the presence of a seed is noted, not its value: five cases with a seed give "run_start
    // 5 seeded".
    recording_->add("run_start " + std::to_string(count) + (seed ? " seeded" : ""));
  }
  void case_started(const CaseDescriptor& d) override { recording_->add("started " + d.name); }
  void case_still_running(const CaseDescriptor& d) override { recording_->add("still " + d.name); }
  void case_result(const CaseDescriptor& d, const CaseResult& result, std::optional<Duration>,
                   std::string_view captured) override {
    if (recording_->fail_writes) throw IoError(EPIPE, "cannot write the report");
    // Stored before the result line is added, so whoever has seen the line in `events` can count
    // on the captured text and the measurement being there.
    recording_->captured_seen.emplace_back(captured);
    if (const auto* bench = std::get_if<result::Bench>(&result)) {
      recording_->measurements.push_back(*bench);
    }
    recording_->add("result " + d.name + " " + std::string(result_word(result)));
  }
  bool run_end(const RunSummary& summary) override {
    recording_->final_summary = summary;
    recording_->add("run_end");
    // This is the report's verdict on the run, and ignored cases do not count against it.
    return summary.failed == 0;
  }

 private:
  std::shared_ptr<Recording> recording_;
};

class EngineTest : public ::testing::Test {
 protected:
  // Cases here print through `std::cout`, and several tests expect that text back as a case's
  // captured output, so the routing has to be in place before a run starts.
  void SetUp() override { install_capture_routing(); }

  // The lookup answers from its own copy of `env` and never asks the real environment, so a
  // variable set on the machine cannot reach a run this way. The factory takes hold of
  // `recording_` as it is at this call: a test that replaces the recording must do so before it
  // calls `seams`, or the report writes into the old one.
  EngineSeams seams(std::map<std::string, std::string> env = {}) {
    EngineSeams s;
    s.env = [env](const std::string& name) -> std::optional<std::string> {
      const auto found = env.find(name);
      if (found == env.end()) return std::nullopt;
      return found->second;
    };
    s.make_report = [rec = recording_](const ReportSettings& settings) {
      rec->settings = settings;
      return std::make_unique<FakeReport>(rec);
    };
    return s;
  }

  // Fills in only the name and the kind; tests change the rest through `cases_.back()` right after
  // adding. The source position stays unset, which is why error lines in the tests below show it
  // as ":0". Each case sits behind its own pointer, so its address stays the same while `cases_`
  // grows.
  void add_case(std::string name, TestEntry entry) {
    TestCase test_case{CaseDescriptor{}, std::move(entry)};
    test_case.descriptor.name = std::move(name);
    test_case.descriptor.kind = CaseKind::Integration;
    cases_.push_back(std::make_unique<TestCase>(std::move(test_case)));
  }
  void add_passing(std::string name) {
    // An entry that returns no text has passed; one that returns text has failed with that text,
    // as in `add_failing`.
    add_case(std::move(name), []() -> std::optional<std::string> { return std::nullopt; });
  }
  void add_failing(std::string name, std::string text = "broken") {
    add_case(std::move(name), [text]() -> std::optional<std::string> { return text; });
  }

  // The pointers are borrowed from `cases_`, in the order the cases were added, so the vector must
  // keep its cases for as long as a run uses the list.
  std::vector<const TestCase*> registry() const {
    std::vector<const TestCase*> list;
    for (const auto& c : cases_) list.push_back(c.get());
    return list;
  }

  RunOutcome run(const RunOptions& options, const EngineSeams& with) {
    return run_console(options, registry(), with);
  }

  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(recording_->mutex);
    return recording_->events;
  }

  // One worker makes a serial run, which reports in queue order; two or more make a parallel run,
  // which reports cases as they finish and can give long-running warnings.
  static RunOptions threads(std::size_t n) {
    RunOptions options;
    options.test_threads = n;
    return options;
  }

  std::shared_ptr<Recording> recording_ = std::make_shared<Recording>();
  std::vector<std::unique_ptr<TestCase>> cases_;
};

// An ignored case still gets its "started" and "result" lines and counts in the total: 3 is one
// passed, one failed and one ignored. The single failure is enough for status 101.
TEST_F(EngineTest, SerialRunReportsInQueueOrderAndCountsEveryCase) {
  add_passing("a");
  add_failing("b");
  add_case("c", []() -> std::optional<std::string> {
    std::cout << "printed by c\n";
    return std::nullopt;
  });
  // `cases_.back()` is the case added last, here "c", so these lines must stay directly below its
  // `add_case`.
  cases_.back()->descriptor.ignore = true;
  cases_.back()->descriptor.ignore_message = "later";
  const RunOutcome run_outcome = run(threads(1), seams());
  EXPECT_EQ(run_outcome.end, ProcessEnd(ExitNormally{101}));
  EXPECT_EQ(events(), (std::vector<std::string>{"run_start 3", "started a", "result a ok",
                                                "started b", "result b failed", "started c",
                                                "result c ignored", "run_end"}));
  EXPECT_FALSE(recording_->settings.parallel);
  const RunSummary& s = recording_->final_summary;
  EXPECT_EQ(s.total, 3U);
  EXPECT_EQ(s.passed, 1U);
  EXPECT_EQ(s.failed, 1U);
  EXPECT_EQ(s.ignored, 1U);
  ASSERT_EQ(s.ignored_list.size(), 1U);
  EXPECT_EQ(s.ignored_list[0].descriptor.name, "c");
  EXPECT_TRUE(s.elapsed.has_value());
}

// The case queued first waits for the other one's result, so the results must come in the reverse
// of the starting order. It takes two workers: with one, the second case could not start while the
// first waits. Should the wait time out, the first case passes anyway and the comparison of the
// events fails.
TEST_F(EngineTest, ParallelRunReportsInFinishingOrder) {
  auto rec = recording_;
  add_case("first_queued", [rec]() -> std::optional<std::string> {
    // Finishes only once the runner has reported the other case.
    rec->wait_for("result second_queued ok");
    return std::nullopt;
  });
  add_passing("second_queued");
  const RunOutcome run_outcome = run(threads(2), seams());
  EXPECT_EQ(run_outcome.end, ProcessEnd(ExitNormally{0}));
  EXPECT_TRUE(recording_->settings.parallel);
  EXPECT_EQ(events(), (std::vector<std::string>{"run_start 2", "started first_queued",
                                                "started second_queued", "result second_queued ok",
                                                "result first_queued ok", "run_end"}));
}

// Each case counts itself in and out of `running` and raises `most` to the highest number seen at
// once. The short sleep makes cases overlap, so that a fourth worker would show up in the count.
TEST_F(EngineTest, ParallelRunNeverExceedsTheWorkerCount) {
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  for (int i = 0; i < 8; ++i) {
    add_case("case" + std::to_string(i), [&]() -> std::optional<std::string> {
      const int now = ++running;
      int seen = most.load();
      // Raises `most` to `now` unless it is already as high. A failed exchange reloads `seen`:
      // with `now` 3 and `most` 1, another thread may store 2 first, then `seen` becomes 2 and the
      // loop tries again; had it stored 3, the loop would end.
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(milliseconds(5));
      --running;
      return std::nullopt;
    });
  }
  EXPECT_EQ(run(threads(3), seams()).end, ProcessEnd(ExitNormally{0}));
  // An upper bound only, since a busy machine may never run three cases at the same moment.
  EXPECT_LE(most.load(), 3);
  EXPECT_EQ(recording_->final_summary.passed, 8U);
}

// The slow case first waits for its own warning, so it cannot end before the warning came, and
// then stays for another 60 ms, three times the limit of 20 ms. A warning repeated every period
// would therefore be recorded more than once.
TEST_F(EngineTest, LongRunningCaseGetsExactlyOneWarningInParallelRuns) {
  constexpr auto kWarning = milliseconds(20);
  auto rec = recording_;
  add_case("slow", [rec, warning = kWarning]() -> std::optional<std::string> {
    rec->wait_for("still slow");
    // Real time must pass here: long enough for a warning repeated every period to show twice.
    std::this_thread::sleep_for(3 * warning);
    return std::nullopt;
  });
  add_passing("quick");
  EngineSeams with = seams();
  with.long_running_warning = kWarning;
  EXPECT_EQ(run(threads(2), with).end, ProcessEnd(ExitNormally{0}));
  const std::vector<std::string> seen = events();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "still slow"), 1);
  // The quick case normally ends long before its limit, but a crowded machine may hold it past
  // it; what holds either way is that no case is warned after its result.
  for (const std::string name : {"slow", "quick"}) {
    const auto warning = std::find(seen.begin(), seen.end(), "still " + name);
    const auto result = std::find(seen.begin(), seen.end(), "result " + name + " ok");
    ASSERT_NE(result, seen.end()) << name;
    EXPECT_LE(std::count(seen.begin(), seen.end(), "still " + name), 1) << name;
    // Both iterators point into `seen`, so comparing them compares the order of the two events. A
    // case without a warning leaves `warning` at the end, and there is nothing to compare.
    if (warning != seen.end()) {
      EXPECT_LT(warning, result) << name;
    }
  }
}

// A minute is far beyond what a case that returns at once could take even on a crowded
// machine, so no warning may come.
TEST_F(EngineTest, CasesEndingWithinTheLimitGetNoWarning) {
  add_passing("quick");
  add_passing("also_quick");
  EngineSeams with = seams();
  with.long_running_warning = std::chrono::minutes(1);
  EXPECT_EQ(run(threads(2), with).end, ProcessEnd(ExitNormally{0}));
  // The two results may come in either order.
  std::vector<std::string> seen = events();
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"result also_quick ok", "result quick ok", "run_end",
                                            "run_start 2", "started also_quick", "started quick"}));
}

// The case runs for 50 ms against a limit of 1 ms, so a serial run that gave warnings at all would
// have given one here.
TEST_F(EngineTest, SerialRunsGiveNoLongRunningWarning) {
  add_case("slow", []() -> std::optional<std::string> {
    std::this_thread::sleep_for(milliseconds(50));
    return std::nullopt;
  });
  EngineSeams with = seams();
  with.long_running_warning = milliseconds(1);
  run(threads(1), with);
  EXPECT_FALSE(recording_->has("still slow"));
}

// "c" gets no line at all, neither started nor ignored, while `run_start` still announces all
// three cases. No other case is running when "b" fails, so the process can end normally, with 101.
TEST_F(EngineTest, FailFastStopsAfterTheFirstFailureInSerialRuns) {
  add_passing("a");
  add_failing("b");
  add_passing("c");
  RunOptions options = threads(1);
  options.fail_fast = true;
  const RunOutcome run_outcome = run(options, seams());
  EXPECT_EQ(run_outcome.end, ProcessEnd(ExitNormally{101}));
  EXPECT_EQ(events(), (std::vector<std::string>{"run_start 3", "started a", "result a ok",
                                                "started b", "result b failed", "run_end"}));
  EXPECT_EQ(recording_->final_summary.passed + recording_->final_summary.failed, 2U);
}

// "blocked" keeps one worker at the gate while "fails" ends on the other, and the failure stops
// the run before the third case is taken. The report is still closed with `run_end`, but a case
// thread is left waiting, so the outcome is the abandoning end and not the normal one.
TEST_F(EngineTest, FailFastInParallelRunsAbandonsRunningCases) {
  // The case thread holds its own copy of the gate: the run abandons it still waiting.
  const auto release = std::make_shared<Gate>();
  add_case("blocked", [release]() -> std::optional<std::string> {
    release->wait();
    return std::nullopt;
  });
  add_failing("fails");
  add_passing("never_started");
  RunOptions options = threads(2);
  options.fail_fast = true;
  const RunOutcome run_outcome = run(options, seams());
  // Opened only after the run has returned, so that the thread left behind can finish; opening it
  // earlier could let "blocked" end in time to be reported.
  release->open();
  EXPECT_EQ(run_outcome.end, ProcessEnd(ExitAbandoningThreads{101}));
  EXPECT_FALSE(recording_->has("started never_started"));
  EXPECT_FALSE(recording_->has("result blocked ok"));
  EXPECT_EQ(events().back(), "run_end");
}

// The case is expected to fail but passes, so it counts as failed. The report receives only what
// the case printed, "out\n", while the summary's copy has the note appended after it, without a
// line break at the end.
TEST_F(EngineTest, FailedWithMessageKeepsTheNoteOutOfTheReportedCapture) {
  add_case("should_have_failed", []() -> std::optional<std::string> {
    std::cout << "out\n";
    return std::nullopt;
  });
  cases_.back()->descriptor.expected_failure = {ExpectedFailure::Mode::Any, {}};
  run(threads(1), seams());
  ASSERT_EQ(recording_->captured_seen.size(), 1U);
  EXPECT_EQ(recording_->captured_seen[0], "out\n");
  ASSERT_EQ(recording_->final_summary.failures.size(), 1U);
  EXPECT_EQ(recording_->final_summary.failures[0].captured,
            "out\nnote: test did not panic as expected");
}

// Gives each test a log path in a scratch directory of its own. `dir_` must stay declared before
// `log_path_`, because members are initialised in the order of declaration and the path is built
// from the directory.
class LogFileTest : public EngineTest {
 protected:
  std::string read_log() { return test_support::file_bytes(log_path_); }

  test_support::ScratchDir dir_;
  std::string log_path_ = (dir_.path() / "results.txt").string();
};

// A line is the result word, a message after a colon if there is one, and the name. So an ignored
// case reads "ignored: not yet c" with a message and "ignored d" without. The text "broken" that
// "b" failed with is not written to the log.
TEST_F(LogFileTest, WritesOneLinePerResultInReportOrder) {
  add_passing("a");
  add_failing("b");
  add_passing("c");
  cases_.back()->descriptor.ignore = true;
  cases_.back()->descriptor.ignore_message = "not yet";
  add_passing("d");
  cases_.back()->descriptor.ignore = true;
  add_passing("e");
  cases_.back()->descriptor.expected_failure = {ExpectedFailure::Mode::Any, {}};
  RunOptions options = threads(1);
  options.logfile = log_path_;
  run(options, seams());
  EXPECT_EQ(read_log(), R"(ok a
failed b
ignored: not yet c
ignored d
failed: test did not panic as expected e
)");
}

TEST_F(LogFileTest, ReportTimeAddsTheDurationAndEnsureTimeMarksTimeouts) {
  add_passing("a");
  // Limits of a minute, which no pause of a crowded machine reaches.
  cases_.back()->descriptor.kind = CaseKind::Unknown;
  // This case keeps the kind Integration from `add_case`, so the limits set below apply to it: its
  // 30 ms lie above both 10 ms and 20 ms. "a" was given another kind so that these small limits
  // cannot touch it.
  add_case("slow", []() -> std::optional<std::string> {
    // Real time must pass here: past the limit below, whatever the machine's load.
    std::this_thread::sleep_for(milliseconds(30));
    return std::nullopt;
  });
  RunOptions options = threads(1);
  options.logfile = log_path_;
  options.time_options = TimeOptions{};
  options.time_options->error_on_excess = true;
  options.time_options->integration = {milliseconds(10), milliseconds(20)};
  run(options, seams());
  // Measured times differ from run to run, so the digits are masked before the comparison. The
  // case that ran too long returned without an error and still counts as failed, once in `failed`
  // and once in `time_failures`.
  EXPECT_EQ(test_support::masked_seconds(read_log(), " <"),
            "ok a <#.###s>\nfailed (time limit exceeded) slow <#.###s>\n");
  EXPECT_EQ(recording_->final_summary.time_failures.size(), 1U);
  EXPECT_EQ(recording_->final_summary.failed, 1U);
}

// The log's parent directory does not exist. The error leaves `run_console` as an exception before
// the report hears `run_start`, so no case has run by then.
TEST_F(LogFileTest, LogThatCannotBeCreatedEndsTheRunBeforeItStarts) {
  add_passing("a");
  RunOptions options = threads(1);
  options.logfile = (dir_.path() / "missing" / "results.txt").string();
  EXPECT_THROW(run(options, seams()), IoError);
  EXPECT_TRUE(events().empty());
}

// An ignored case is listed like any other, and only the closing count tells it apart: "list_end 2
// 1" means two tests, one of them ignored. The log puts the kind before the name, without a colon.
TEST_F(LogFileTest, ListingWritesKindWordAndNameAndCounts) {
  add_passing("a");
  add_passing("b");
  cases_.back()->descriptor.ignore = true;
  RunOptions options;
  options.list = true;
  options.logfile = log_path_;
  list_console(options, registry(), seams());
  EXPECT_EQ(read_log(), "test a\ntest b\n");
  EXPECT_EQ(events(),
            (std::vector<std::string>{"list_start", "list a test", "list b test", "list_end 2 1"}));
  EXPECT_TRUE(recording_->settings.listing);
}

// The expected order comes from `shuffle_order` with the same seed and the same names, so the test
// ties the engine to that function and not to one particular order. The names must be given in the
// order they were registered, since the result holds indices into that list.
TEST_F(EngineTest, SeededRunFollowsTheShuffledOrderAndAnnouncesTheSeed) {
  std::vector<std::string_view> names;
  for (const char* name : {"alpha", "bravo", "charlie", "delta", "echo"}) {
    add_passing(name);
    names.push_back(name);
  }
  RunOptions options = threads(1);
  options.shuffle_seed = 1;
  run(options, seams());
  std::vector<std::string> want = {"run_start 5 seeded"};
  for (const std::size_t index : shuffle_order(1, names)) {
    want.push_back("started " + std::string(names[index]));
    want.push_back("result " + std::string(names[index]) + " ok");
  }
  want.push_back("run_end");
  EXPECT_EQ(events(), want);
}

// Without `run_benchmarks` the benchmark's function is called once and reported as an ordinary
// passing case. With it, the benchmark is measured and comes after the plain case, although it was
// registered first.
TEST_F(EngineTest, BenchmarksAreMeasuredAfterTheCasesOrRunOnceAsPlainCases) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  TestCase bench{CaseDescriptor{}, BenchEntry([calls](Bencher& timer) {
                   ++*calls;
                   timer.iter([] {});
                 })};
  bench.descriptor.name = "measure_me";
  cases_.push_back(std::make_unique<TestCase>(bench));
  add_passing("plain");

  run(threads(1), seams());
  EXPECT_EQ(*calls, 1);
  EXPECT_TRUE(recording_->has("result measure_me ok"));

  RunOptions options = threads(1);
  options.run_benchmarks = true;
  // With tests switched off, the plain case is still queued and announced but reported as ignored,
  // which is why `run_start` says 2.
  options.run_tests = false;
  // Replaced before `seams` is called for the second run, so that its events do not follow those
  // of the first.
  recording_ = std::make_shared<Recording>();
  run(options, seams());
  EXPECT_EQ(events(),
            (std::vector<std::string>{"run_start 2", "started plain", "result plain ignored",
                                      "started measure_me", "result measure_me bench", "run_end"}));
  // The width is that of the longest name: "measure_me" has 10 characters, "plain" only 5.
  EXPECT_EQ(recording_->settings.name_width, std::string("measure_me").size());
  const RunSummary& s = recording_->final_summary;
  EXPECT_EQ(s.measured, 1U);
  ASSERT_EQ(recording_->measurements.size(), 1U);
  EXPECT_GT(recording_->measurements[0].median_ns, 0.0);
}

// One row of the table below: a label for failure messages, the number of workers, and the events
// expected in exactly this order.
struct InterruptedRun {
  const char* what;
  std::size_t workers;
  std::vector<std::string> events;
};

// The second case asks for the interrupt and then hangs; the first ends only once the interrupt
// is asked for. No case starts after the interrupt; the one that ends meanwhile is reported as it
// ended, the hanging one as failed once the interrupt's patience is over, saying so, with what it
// printed until then. The run does not succeed.
TEST_F(EngineTest, InterruptStartsNoFurtherCaseAndFailsTheCasesThatOutlastIt) {
  const std::string interrupted_note =
      "note: the case was still running when the run was interrupted by SIGINT, after #.##s";
  const InterruptedRun table[] = {
      {"serial",
       1,
       {"run_start 3", "started a_ends_after_interrupt", "result a_ends_after_interrupt ok",
        "started b_asks_and_hangs", "result b_asks_and_hangs failed", "run_end"}},
      {"parallel",
       2,
       {"run_start 3", "started a_ends_after_interrupt", "started b_asks_and_hangs",
        "result a_ends_after_interrupt ok", "result b_asks_and_hangs failed", "run_end"}},
  };
  for (const InterruptedRun& row : table) {
    SCOPED_TRACE(row.what);
    // Each row starts with a fresh recording and fresh cases, because the expected events and the
    // totals are those of one run alone.
    recording_ = std::make_shared<Recording>();
    cases_.clear();
    // The interrupt's patience: the hanging case has 50 ms to end after the request before it is
    // given up as failed.
    Interrupt interrupt(milliseconds(50));
    const auto asked = std::make_shared<Gate>();
    const auto release = std::make_shared<Gate>();
    const bool serial = row.workers == 1;
    add_case("a_ends_after_interrupt", [asked, serial]() -> std::optional<std::string> {
      // In a serial run the interrupt comes only after this case.
      if (!serial) asked->wait();
      return std::nullopt;
    });
    add_case("b_asks_and_hangs", [&interrupt, asked, release]() -> std::optional<std::string> {
      std::cout << "b was here\n";
      // The request comes before the gate opens. In the other order, the first case could end and
      // free its worker for "c_never_started" before the interrupt was known.
      interrupt.request(SIGINT);
      asked->open();
      release->wait();
      return std::nullopt;
    });
    add_passing("c_never_started");
    const RunOutcome run_outcome =
        run_console(threads(row.workers), registry(), seams(), &interrupt);
    release->open();
    EXPECT_EQ(run_outcome.end, ProcessEnd(ExitAbandoningThreads{101}));
    // Of the three cases one passed and one failed, so exactly one is left without a result.
    EXPECT_EQ(run_outcome.unreported, 1U) << "only the case never started did not run";
    EXPECT_EQ(events(), row.events);
    const RunSummary& summary = recording_->final_summary;
    EXPECT_EQ(summary.total, 3U);
    EXPECT_EQ(summary.interrupted_by, SIGINT);
    EXPECT_EQ(summary.passed, 1U);
    EXPECT_EQ(summary.failed, 1U);
    ASSERT_FALSE(summary.failures.empty());
    const ReportedCase& given_up = summary.failures.back();
    EXPECT_EQ(given_up.descriptor.name, "b_asks_and_hangs");
    // The time in the note is masked because it varies; the case's own output must come before the
    // note.
    EXPECT_EQ(test_support::masked_seconds(given_up.captured, "after "),
              "b was here\n" + interrupted_note);
  }
}

// An interrupt made before the run has nothing to stop: the report still opens and closes.
TEST_F(EngineTest, InterruptBeforeTheFirstCaseStillFinishesTheReport) {
  add_passing("a");
  Interrupt interrupt(milliseconds(50));
  interrupt.request(SIGTERM);
  const RunOutcome run_outcome = run_console(threads(2), registry(), seams(), &interrupt);
  EXPECT_TRUE(std::holds_alternative<ExitNormally>(run_outcome.end)) << "no case was abandoned";
  EXPECT_EQ(run_outcome.unreported, 1U);
  EXPECT_EQ(events(), (std::vector<std::string>{"run_start 1", "run_end"}));
  EXPECT_EQ(recording_->final_summary.interrupted_by, SIGTERM) << "an interrupted run never passes";
}

// Collects the entry's error lines in place of standard error.
ErrorOutput collect_into(std::string& text) {
  return [&text](std::string_view line) { text += line; };
}

// The message names the option without its dashes. The error is found before any report begins, so
// the recording stays empty.
TEST_F(EngineTest, RejectedCommandLineWritesOneErrorLineAndRunsNothing) {
  add_passing("a");
  std::string error_text;
  const ProcessEnd end = run_from_command_line(std::vector<std::string>{"prog", "--bogus"},
                                               registry(), seams(), collect_into(error_text));
  EXPECT_EQ(end, ProcessEnd(ExitNormally{101}));
  EXPECT_EQ(error_text, "error: Unrecognized option: 'bogus'\n");
  EXPECT_TRUE(events().empty());
}

// "blocked" waits at the gate, so the first result to be written is that of "quick", and writing
// it throws. The run ends there, with the other case still on its thread, hence the abandoning
// end, and the report is not closed with `run_end`.
TEST_F(EngineTest, ReportWriteErrorEndsTheRunWithTheErrorLineAndAbandonsCases) {
  // The case thread holds its own copy of the gate: the run abandons it still waiting.
  const auto release = std::make_shared<Gate>();
  add_case("blocked", [release]() -> std::optional<std::string> {
    release->wait();
    return std::nullopt;
  });
  add_passing("quick");
  recording_->fail_writes = true;
  const std::vector<std::string> arguments = {"prog", "--test-threads", "2"};
  std::string error_text;
  const ProcessEnd end =
      run_from_command_line(arguments, registry(), seams(), collect_into(error_text));
  release->open();
  EXPECT_EQ(end, ProcessEnd(ExitAbandoningThreads{101}));
  // The system's wording for the error is taken from a second IoError with the same number, so the
  // test does not depend on how the platform phrases it.
  EXPECT_EQ(error_text, std::string("error: cannot write the report: ") +
                            IoError(EPIPE, "x").describe() + "\n");
  EXPECT_FALSE(recording_->has("run_end"));
}

// The same failed write during a listing gets its own opening words in the error line. Nothing was
// started, so the process ends normally with 101.
TEST_F(EngineTest, ListingWriteErrorNamesTheListing) {
  add_passing("a");
  recording_->fail_writes = true;
  std::string error_text;
  const ProcessEnd end = run_from_command_line(std::vector<std::string>{"prog", "--list"},
                                               registry(), seams(), collect_into(error_text));
  EXPECT_EQ(end, ProcessEnd(ExitNormally{101}));
  EXPECT_EQ(error_text,
            "error: io error when listing tests: " + IoError(EPIPE, "x").describe() + "\n");
}

// Seven names over three shards: shard 0 takes positions 0, 3 and 6, shard 1 takes 1 and 4, and
// shard 2 takes 2 and 5. The share is cut first and shuffled afterwards, so the seed only orders
// the names within a share.
TEST_F(EngineTest, ShardedSeededRunShufflesOnlyItsOwnShare) {
  const std::vector<std::string> names = {"alpha", "bravo",   "charlie", "delta",
                                          "echo",  "foxtrot", "golf"};
  for (const std::string& name : names) add_passing(name);
  std::vector<std::string> run_anywhere;
  for (std::uint64_t index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    std::vector<std::string_view> share;
    for (std::size_t number = index; number < names.size(); number += 3) {
      share.push_back(names[number]);
    }
    recording_ = std::make_shared<Recording>();
    RunOptions options = threads(1);
    options.shuffle_seed = 1;
    options.shard = Shard{index, 3, std::nullopt};
    run(options, seams());
    std::vector<std::string> want = {"run_start " + std::to_string(share.size()) + " seeded"};
    // The positions are indices into `share`, not into `names`. For shard 0, position 1 is
    // "delta", not "bravo".
    for (const std::size_t position : shuffle_order(1, share)) {
      want.push_back("started " + std::string(share[position]));
      want.push_back("result " + std::string(share[position]) + " ok");
      run_anywhere.emplace_back(share[position]);
    }
    want.push_back("run_end");
    EXPECT_EQ(events(), want);
    // Cases of other shards count as filtered out: 7 - 3 = 4 for shard 0, and 5 for each of the
    // other two.
    EXPECT_EQ(recording_->final_summary.filtered_out, names.size() - share.size());
  }
  std::sort(run_anywhere.begin(), run_anywhere.end());
  // `names` is written in alphabetical order, so equality after sorting means that every case ran
  // in exactly one shard: none was lost and none ran twice.
  EXPECT_EQ(run_anywhere, names);
}

// In both runs the terminal setting argues for the opposite result, so the expected value can only
// come from the variable. No cases are needed, since the settings reach the report when it is
// made.
TEST_F(EngineTest, ColourConventionsOfTheEnvironmentReachTheReport) {
  RunOptions options = threads(1);
  EngineSeams forced = seams({{"FORCE_COLOR", "1"}});
  forced.stdout_is_tty = false;
  run(options, forced);
  EXPECT_TRUE(recording_->settings.use_color);
  EngineSeams refused = seams({{"NO_COLOR", "1"}});
  refused.stdout_is_tty = true;
  run(options, refused);
  EXPECT_FALSE(recording_->settings.use_color);
}

// Runs whose files (JUnit copy, shard status, premature-exit marker) land in a scratch directory.
class OutputFilesTest : public EngineTest {
 protected:
  // A passing case that notes whether `path` exists while it runs.
  void add_looking_at(std::string name, std::filesystem::path path) {
    add_case(std::move(name), [path, seen = seen_]() -> std::optional<std::string> {
      *seen = std::filesystem::exists(path);
      return std::nullopt;
    });
  }

  test_support::ScratchDir dir_;
  // Shared with the case that fills it in. It stays empty until such a case has run, so comparing
  // it with true or false also fails if the case never ran.
  std::shared_ptr<std::optional<bool>> seen_ = std::make_shared<std::optional<bool>>();
};

// Shard 0 of 1 holds every case, so the run is complete and the status file is the only effect of
// sharding here. The case itself looks for the file, which shows that it was there before the case
// ran and not just at the end.
TEST_F(OutputFilesTest, ShardedRunTouchesTheStatusFileBeforeItsCasesRun) {
  const std::filesystem::path status = dir_.path() / "shard-status";
  add_looking_at("a", status);
  RunOptions options = threads(1);
  options.shard = Shard{0, 1, status.string()};
  EXPECT_EQ(run(options, seams()).end, ProcessEnd(ExitNormally{0}));
  EXPECT_EQ(*seen_, true);
  EXPECT_TRUE(std::filesystem::exists(status));
}

// Both paths lie in a directory that does not exist. Either file alone is enough to end the run
// with an IoError before the report has heard anything.
TEST_F(OutputFilesTest, FilesThatCannotBeMadeEndTheRunBeforeItStarts) {
  add_passing("a");
  const std::string missing = (dir_.path() / "missing" / "file").string();
  RunOptions status_options = threads(1);
  status_options.shard = Shard{0, 1, missing};
  RunOptions junit_options = threads(1);
  junit_options.junit_file = missing;
  for (const RunOptions& options : {status_options, junit_options}) {
    EXPECT_THROW(run(options, seams()), IoError);
    EXPECT_TRUE(events().empty());
  }
}

// The case "a" looks for the document while the run is going on and must not find it: a reader
// never meets a half-written file under that name. The run fails, with 101, and the document is
// written all the same.
TEST_F(OutputFilesTest, JunitFileHoldsTheWholeRunOnceItEnds) {
  const std::filesystem::path document = dir_.path() / "test.xml";
  add_looking_at("a", document);
  add_failing("b");
  add_passing("c");
  cases_.back()->descriptor.ignore = true;
  add_case("d", []() -> std::optional<std::string> {
    std::cout << "out of d\n";
    return std::nullopt;
  });
  cases_.back()->descriptor.expected_failure = {ExpectedFailure::Mode::Any, {}};
  RunOptions options = threads(1);
  options.junit_file = document.string();
  EXPECT_EQ(run(options, seams()).end, ProcessEnd(ExitNormally{101}));
  EXPECT_EQ(*seen_, false);
  // The report of the chosen format is fed as ever.
  EXPECT_EQ(events(),
            (std::vector<std::string>{"run_start 4", "started a", "result a ok", "started b",
                                      "result b failed", "started c", "result c ignored",
                                      "started d", "result d failed", "run_end"}));
  // "failures" is 2, for "b" and "d", and "skipped" is 1, for "c", which counts in "tests" but
  // gets no element of its own. The line break that ends the output of "d" is written as a
  // character reference between two CDATA sections, and the note about the missing failure goes
  // into the message attribute, not into the output.
  EXPECT_EQ(
      test_support::file_bytes(document),
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0" failures="2" tests="4" skipped="1" >)"
      R"(<testcase classname="integration" name="a" time="0"/>)"
      R"(<testcase classname="integration" name="b" time="0"><failure type="assert"/></testcase>)"
      R"(<testcase classname="integration" name="d" time="0"><failure message="test did not panic as expected" type="assert"/><system-out><![CDATA[out of d]]>&#xA;<![CDATA[]]></system-out></testcase>)"
      R"(<system-out/><system-err/></testsuite></testsuites>)"
      "\n");
  // The document is the only entry left in the directory, so no helper file used while writing may
  // stay behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// The program's name reaches the JUnit file, and the report of the chosen format, from the seams.
TEST_F(OutputFilesTest, TopLevelUnitCasesTakeTheClassTheSeamsName) {
  const std::filesystem::path document = dir_.path() / "test.xml";
  add_passing("top");
  add_passing("parse::inner");
  for (const std::unique_ptr<TestCase>& unit : cases_) unit->descriptor.kind = CaseKind::Unit;
  RunOptions options = threads(1);
  options.junit_file = document.string();
  EngineSeams named = seams();
  named.junit_top_level_class = "my_cases";
  EXPECT_EQ(run(options, named).end, ProcessEnd(ExitNormally{0}));
  EXPECT_EQ(recording_->settings.junit_top_level_class, "my_cases");
  EXPECT_EQ(
      test_support::file_bytes(document),
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0" failures="0" tests="2" skipped="0" >)"
      R"(<testcase classname="my_cases" name="top" time="0"/>)"
      R"(<testcase classname="parse" name="inner" time="0"/>)"
      R"(<system-out/><system-err/></testsuite></testsuites>)"
      "\n");
}

// Each row goes through the whole entry, and the marker must be gone after each of them, including
// the rows that only list or are rejected. The first row's filter "a" leaves out the failing "b",
// hence status 0; the second runs both and ends with 101.
TEST_F(OutputFilesTest, PrematureExitFileExistsFromTheStartUntilTheEntryReturns) {
  const std::filesystem::path marker = dir_.path() / "premature-exit";
  add_looking_at("a", marker);
  add_failing("b");
  struct Row {
    std::vector<std::string> arguments;
    int status;
  };
  const Row rows[] = {
      {{"prog", "--test-threads", "1", "a"}, 0},
      {{"prog", "--test-threads", "1"}, 101},
      {{"prog", "--list"}, 0},
      {{"prog", "--bogus"}, 101},
  };
  const EngineSeams with = seams({{"TEST_PREMATURE_EXIT_FILE", marker.string()}});
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.arguments));
    std::string error_text;
    EXPECT_EQ(run_from_command_line(row.arguments, registry(), with, collect_into(error_text)),
              ProcessEnd(ExitNormally{row.status}));
    EXPECT_FALSE(std::filesystem::exists(marker));
  }
  // Only the first two rows run the case "a", and both store into the same place, so this is what
  // the later of them saw.
  EXPECT_EQ(*seen_, true);
}

// The hook stops with `fail`, whose FailureStop passes through the entry to the caller. No normal
// return happens then, so the marker has to be removed while the stack unwinds.
TEST_F(OutputFilesTest, PrematureExitFileGoesAlsoWhenAFailureStopUnwindsTheEntry) {
  const std::filesystem::path marker = dir_.path() / "premature-exit";
  add_passing("a");
  auto buffer = std::make_shared<CaptureBuffer>();
  // Takes what this thread prints during the failure, keeping it out of the test program's own
  // output. It is taken off again below, before the next test uses the thread.
  set_thread_capture(buffer);
  std::string error_text;
  SuiteHooks hooks;
  hooks.before_run = [](const EnvLookup&) -> RunPreparation { fail("stopped before the run"); };
  EXPECT_THROW(run_from_command_line(std::vector<std::string>{"prog"}, registry(),
                                     seams({{"TEST_PREMATURE_EXIT_FILE", marker.string()}}),
                                     collect_into(error_text), hooks),
               FailureStop);
  set_thread_capture(nullptr);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// Being unable to make the marker is an error in its own right: the run ends with 101 and a line
// naming the path, and the case is not started.
TEST_F(OutputFilesTest, PrematureExitFileThatCannotBeCreatedEndsWithItsErrorLine) {
  add_passing("a");
  const std::string marker = (dir_.path() / "missing" / "premature-exit").string();
  std::string error_text;
  const ProcessEnd end = run_from_command_line(std::vector<std::string>{"prog"}, registry(),
                                               seams({{"TEST_PREMATURE_EXIT_FILE", marker}}),
                                               collect_into(error_text));
  EXPECT_EQ(end, ProcessEnd(ExitNormally{101}));
  EXPECT_EQ(error_text, "error: cannot create the premature-exit file " + marker + ": " +
                            IoError(ENOENT, "x").describe() + "\n");
  EXPECT_TRUE(events().empty());
}

// The environment alone sets the filter, the shard and the output files; the arguments only ask
// for one worker. The filter leaves the three "deliver" cases at positions 0 to 2, and shard 1 of
// 2 takes position 1, "deliver_b". The three filtered out are "other", dropped by the filter, and
// the two cases of the other shard.
TEST_F(OutputFilesTest, BuildSystemSettingsReachTheRunThroughTheEntry) {
  for (const char* name : {"deliver_a", "deliver_b", "deliver_c", "other"}) add_passing(name);
  const std::filesystem::path status = dir_.path() / "shard-status";
  const std::filesystem::path document = dir_.path() / "test.xml";
  std::string error_text;
  const ProcessEnd end =
      run_from_command_line(std::vector<std::string>{"prog", "--test-threads", "1"}, registry(),
                            seams({{"TESTBRIDGE_TEST_ONLY", "deliver"},
                                   {"TEST_TOTAL_SHARDS", "2"},
                                   {"TEST_SHARD_INDEX", "1"},
                                   {"TEST_SHARD_STATUS_FILE", status.string()},
                                   {"XML_OUTPUT_FILE", document.string()}}),
                            collect_into(error_text));
  EXPECT_EQ(end, ProcessEnd(ExitNormally{0}));
  EXPECT_EQ(error_text, "");
  EXPECT_EQ(events(), (std::vector<std::string>{"run_start 1", "started deliver_b",
                                                "result deliver_b ok", "run_end"}));
  EXPECT_EQ(recording_->final_summary.filtered_out, 3U);
  EXPECT_TRUE(std::filesystem::exists(status));
  EXPECT_NE(test_support::file_bytes(document).find(R"(name="deliver_b")"), std::string::npos);
}

// Shards are counted from zero, so with a total of 2 the valid indices are 0 and 1, and 2 is the
// first one refused.
TEST_F(EngineTest, BadShardSettingEndsWithItsErrorLineBeforeAnyReport) {
  add_passing("a");
  std::string error_text;
  const ProcessEnd end = run_from_command_line(
      std::vector<std::string>{"prog"}, registry(),
      seams({{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "2"}}), collect_into(error_text));
  EXPECT_EQ(end, ProcessEnd(ExitNormally{101}));
  EXPECT_EQ(error_text,
            "error: TEST_SHARD_INDEX is `2`, should be a number below TEST_TOTAL_SHARDS (2).\n");
  EXPECT_TRUE(events().empty());
}

TEST_F(EngineTest, AfterRunHookFollowsTheReportsEndOfARunOnly) {
  add_passing("a");
  add_failing("b");
  SuiteHooks hooks;
  // The hook writes into the same recording as the report, so its place relative to "run_end" can
  // be checked. It looks up `recording_` when it is called, not when it is made.
  hooks.after_run = [this](const RunOutcome&) { recording_->add("after_run"); };
  std::string error_text;
  const ProcessEnd end = run_from_command_line(std::vector<std::string>{"prog"}, registry(),
                                               seams(), collect_into(error_text), hooks);
  EXPECT_EQ(end, ProcessEnd(ExitNormally{101}));
  const std::vector<std::string> ran = events();
  // The checks below index from the end, so a run that recorded too little must stop the test
  // here.
  ASSERT_GE(ran.size(), 2u);
  EXPECT_EQ(ran[ran.size() - 2], "run_end");
  EXPECT_EQ(ran.back(), "after_run");
  EXPECT_EQ(std::count(ran.begin(), ran.end(), "after_run"), 1);
  // Listings, help and a rejected command line run nothing, so nothing follows them.
  for (const char* argument : {"--list", "--help", "--bogus"}) {
    SCOPED_TRACE(argument);
    recording_->events.clear();
    // "--help" writes to standard output, so the output is held back and thrown away to keep the
    // test's own output readable.
    testing::internal::CaptureStdout();
    run_from_command_line(std::vector<std::string>{"prog", argument}, registry(), seams(),
                          collect_into(error_text), hooks);
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> listed = events();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "after_run"), 0);
  }
}

// The hook hears whether the run stood for every case: a run that left a case out (a filter, a
// shard) or saw one fail cannot say what the whole suite does.
TEST_F(EngineTest, AfterRunHookHearsWhetherEveryCaseRanAndPassed) {
  add_passing("alpha");
  add_passing("beta");
  struct Row {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> env;
    bool every_case_passed;
  };
  const std::vector<Row> rows = {
      {{"prog"}, {}, true},
      {{"prog", "alpha"}, {}, false},
      {{"prog", "--skip", "beta"}, {}, false},
      {{"prog"}, {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "0"}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.back());
    // Empty until the hook is called, so a hook that was never called matches neither true nor
    // false.
    std::optional<bool> heard;
    SuiteHooks hooks;
    hooks.after_run = [&heard](const RunOutcome& run) { heard = run.every_case_passed; };
    std::string error_text;
    run_from_command_line(row.arguments, registry(), seams(row.env), collect_into(error_text),
                          hooks);
    EXPECT_EQ(heard, row.every_case_passed);
  }
  add_failing("gamma");
  std::optional<bool> heard;
  SuiteHooks hooks;
  hooks.after_run = [&heard](const RunOutcome& run) { heard = run.every_case_passed; };
  std::string error_text;
  run_from_command_line(std::vector<std::string>{"prog"}, registry(), seams(),
                        collect_into(error_text), hooks);
  EXPECT_EQ(heard, false);
}

// The names are checked first: "--help" would normally print its text, but standard output stays
// empty and the refusal is the only thing written. The two cases of one name need not be
// neighbours.
TEST_F(EngineTest, TwoCasesOfOneNameAreRefusedBeforeTheCommandLineIsRead) {
  add_passing("same");
  add_passing("other");
  add_failing("same");
  std::string error_text;
  testing::internal::CaptureStdout();
  const ProcessEnd end = run_from_command_line(std::vector<std::string>{"prog", "--help"},
                                               registry(), seams(), collect_into(error_text));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(end, ProcessEnd(ExitNormally{101}));
  EXPECT_EQ(error_text,
            "error: two cases are named `same`, at :0 and :0; each case needs a name of its own\n");
  EXPECT_TRUE(events().empty());
}

// The name holds a real line break, which would split one entry of the listing into two lines. The
// error line shows it escaped, as a backslash and an n, so that the message itself stays on one
// line.
TEST_F(EngineTest, ANameAListingCannotCarryIsRefusedBeforeTheCommandLineIsRead) {
  add_passing("fine");
  add_passing("half\nway");
  std::string error_text;
  testing::internal::CaptureStdout();
  const ProcessEnd end = run_from_command_line(std::vector<std::string>{"prog", "--list"},
                                               registry(), seams(), collect_into(error_text));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(end, ProcessEnd(ExitNormally{101}));
  EXPECT_EQ(error_text,
            "error: the case named \"half\\nway\", at :0, holds a line break or one of the bytes "
            "0x1C-0x1E, which a listing cannot carry; each case needs a name without them\n");
  EXPECT_TRUE(events().empty());
}

// Two things are wrong at once, and only the suite's refusal may be told. A bad thread variable is
// reported through the thread's capture, as BadThreadVariableStopsBeforeAnyReport shows, so the
// empty buffer means that this second complaint was not made.
TEST_F(EngineTest, SuiteRefusalComesBeforeABadThreadVariable) {
  add_passing("a");
  auto buffer = std::make_shared<CaptureBuffer>();
  set_thread_capture(buffer);
  SuiteHooks hooks;
  hooks.before_run = [](const EnvLookup&) { return RunPreparation{"the suite refuses", nullptr}; };
  std::string error_text;
  const ProcessEnd end =
      run_from_command_line(std::vector<std::string>{"prog"}, registry(),
                            seams({{"TARV_TEST_THREADS", "abc"}}), collect_into(error_text), hooks);
  set_thread_capture(nullptr);
  EXPECT_EQ(end, ProcessEnd(ExitNormally{101}));
  EXPECT_EQ(error_text, "error: the suite refuses\n");
  EXPECT_EQ(buffer->contents(), "");
}

TEST_F(EngineTest, CasesAndTheirHelperThreadsWorkUnderTheRunContext) {
  // What each case saw, from its own thread and from a helper thread it started.
  auto seen = std::make_shared<std::vector<std::pair<const void*, const void*>>>();
  auto seen_lock = std::make_shared<std::mutex>();
  for (const char* name : {"a", "b"}) {
    add_case(name, [seen, seen_lock]() -> std::optional<std::string> {
      const void* helper_saw = nullptr;
      // Joined before `helper_saw` is read: the helper writes to a local variable of this case, so
      // it must have finished before the value is used and before the case returns.
      start_helper_thread([&helper_saw] { helper_saw = current_run_context(); }).join();
      // The run uses the default number of workers, so both cases may add their pair at the same
      // time.
      const std::lock_guard lock(*seen_lock);
      seen->emplace_back(current_run_context(), helper_saw);
      return std::nullopt;
    });
  }
  // The two numbers are never read; only the addresses matter, as they tell which of the two
  // contexts a thread saw.
  const auto starting_thread_context = std::make_shared<const int>(1);
  const auto suite_context = std::make_shared<const int>(2);
  const RunContextScope started_under(starting_thread_context);
  // Runs both cases with a hook that hands the engine `made` as the run's context. Afterwards the
  // starting thread must see its own context again, whatever the run used. `seen` is cleared
  // first, so each call leaves exactly two pairs.
  const auto run_with = [&](std::shared_ptr<const void> made) {
    seen->clear();
    SuiteHooks hooks;
    hooks.before_run = [made](const EnvLookup&) { return RunPreparation{std::nullopt, made}; };
    std::string error_text;
    run_from_command_line(std::vector<std::string>{"prog"}, registry(), seams(),
                          collect_into(error_text), hooks);
    EXPECT_EQ(error_text, "");
    EXPECT_EQ(current_run_context(), starting_thread_context.get()) << "the scope is put back";
  };
  run_with(suite_context);
  const std::pair<const void*, const void*> under_suite{suite_context.get(), suite_context.get()};
  EXPECT_EQ(*seen, (std::vector{under_suite, under_suite}));
  // A hook that makes no context leaves the cases with the one the starting thread had, and their
  // helper threads see it too.
  run_with(nullptr);
  const std::pair<const void*, const void*> inherited{starting_thread_context.get(),
                                                      starting_thread_context.get()};
  EXPECT_EQ(*seen, (std::vector{inherited, inherited}));
}

// The lookup notes every name it is asked for, so the test sees not only the result but also
// whether the variable was consulted. A leading plus sign and leading zeros are accepted: "+4"
// gives 4 workers and "007" gives 7.
TEST(WorkerCount, ThreadVariableIsTakenOnlyWithoutTestThreads) {
  std::vector<std::string> asked;
  const auto env_with = [&asked](std::optional<std::string> value) {
    return EnvLookup([&asked, value](const std::string& name) {
      asked.push_back(name);
      return value;
    });
  };
  for (const auto& [value, workers] : {std::pair{"+4", 4U}, std::pair{"007", 7U}}) {
    RunOptions options;
    EXPECT_EQ(read_thread_count(options, env_with(value)), std::nullopt);
    EXPECT_EQ(worker_count(options), workers);
  }
  EXPECT_EQ(asked, std::vector<std::string>(2, "TARV_TEST_THREADS"));
  asked.clear();
  RunOptions given;
  given.test_threads = 3;
  // The value "abc" would be refused if it were read. With `test_threads` given it is not even
  // looked up, so a bad variable cannot stop a run that does not need it.
  EXPECT_EQ(read_thread_count(given, env_with("abc")), std::nullopt);
  EXPECT_EQ(worker_count(given), 3U);
  EXPECT_TRUE(asked.empty());
  RunOptions unset;
  EXPECT_EQ(read_thread_count(unset, env_with(std::nullopt)), std::nullopt);
  // With neither source the count depends on the machine, so only its lower bound is fixed.
  EXPECT_GE(worker_count(unset), 1U);
}

// Zero is refused although it is a number, and so are a leading space and a minus sign. The last
// value is 2 to the power of 64, one more than an unsigned 64-bit number can hold, so it must be
// refused and not wrap round to 0. A refusal leaves `test_threads` unset.
TEST(WorkerCount, MalformedVariableIsRefusedAsAFailureReportOfTheEngine) {
  for (const std::string value : {"0", "abc", " 4", "", "-1", "18446744073709551616"}) {
    RunOptions options;
    const std::optional<SettingError> refused =
        read_thread_count(options, [value](const std::string&) { return value; });
    ASSERT_TRUE(refused.has_value()) << "accepted " << value;
    EXPECT_EQ(refused->shown, SettingError::Shown::FailureReport);
    EXPECT_EQ(refused->message,
              "TARV_TEST_THREADS is `" + value + "`, should be a positive integer.");
    // The refusal carries the source file it was raised in, so moving that check to another file
    // means changing this path and the one in the test below.
    EXPECT_EQ(std::string_view(refused->where.file), "runner/settings/variables.cpp");
    EXPECT_EQ(options.test_threads, std::nullopt);
  }
}

// This refusal is shown as a failure report, so it goes to the thread's capture and the entry's
// error output stays empty; the exit status is 101 all the same.
TEST_F(EngineTest, BadThreadVariableStopsBeforeAnyReport) {
  add_passing("a");
  auto buffer = std::make_shared<CaptureBuffer>();
  set_thread_capture(buffer);
  std::string error_text;
  const ProcessEnd end =
      run_from_command_line(std::vector<std::string>{"prog"}, registry(),
                            seams({{"TARV_TEST_THREADS", "abc"}}), collect_into(error_text));
  set_thread_capture(nullptr);
  EXPECT_EQ(end, ProcessEnd(ExitNormally{101}));
  EXPECT_EQ(error_text, "");
  // The text is matched only up to the colon after the file name, so the line number may change
  // without breaking the test.
  EXPECT_NE(buffer->contents().find(") panicked at runner/settings/variables.cpp:"),
            std::string::npos)
      << buffer->contents();
  EXPECT_NE(
      buffer->contents().find("\nTARV_TEST_THREADS is `abc`, should be a positive integer.\n"),
      std::string::npos)
      << buffer->contents();
  EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace runner
