/*
 * Takes one test case through classification, start and join, and compares each outcome with fixed
 * expectations. The classification tests call classify_outcome directly with hand-made stops and
 * durations. The start tests go through start_case, which puts a CaseOutcome on a shared
 * OutcomeChannel; run_one then passes the handle and that outcome to join_case, which can still
 * change the result. Tests that inspect output printed to the standard streams install the capture
 * routing before the case starts. The last tests cover how a minimum stack size is parsed and that
 * a case thread gets the size asked for.
 */
#include "runner/execution/case_execution.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string_view>
#include <thread>

#include "runner/core/overloaded.hpp"
#include "runner/core/thread_name.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/case_thread.hpp"
#include "runner/execution/failure.hpp"
#include "runner/settings/variables.hpp"
#include "testing/backtrace_note.hpp"
#include "testing/normalise.hpp"

namespace runner {
namespace {

using std::chrono::milliseconds;

// The location set here is what the expected messages spell as "suite/sample.cpp:12:4", and the
// Integration kind decides which time limit applies, so changing either breaks expectations
// further down.
CaseDescriptor descriptor_with(ExpectedFailure::Mode mode, std::string text = {}) {
  CaseDescriptor d;
  d.name = "sample";
  d.source_path = "suite/sample.cpp";
  d.start_line = 12;
  d.start_col = 4;
  d.kind = CaseKind::Integration;
  d.expected_failure = {mode, std::move(text)};
  return d;
}

// Turning the variant into text lets one comparison check both the alternative and its message.
// The visitor has no catch-all, so a new result kind does not compile until it is given a word
// here.
std::string describe(const CaseResult& result) {
  return std::visit(Overloaded{
                        [](const result::Ok&) -> std::string { return "ok"; },
                        [](const result::Failed&) -> std::string { return "failed"; },
                        [](const result::FailedWithMessage& f) { return "failed: " + f.message; },
                        [](const result::Ignored&) -> std::string { return "ignored"; },
                        [](const result::Bench&) -> std::string { return "bench"; },
                        [](const result::TimedOut&) -> std::string { return "timed out"; },
                    },
                    result);
}

// An empty `stop` stands for a case that returned normally; a filled one holds what ended it.
struct ClassifyRow {
  const char* label;
  ExpectedFailure::Mode mode;
  std::string expected_text;
  std::optional<StopPayload> stop;
  std::string want;
};

TEST(ClassifyOutcome, FollowsTheExpectedFailureTable) {
  using Mode = ExpectedFailure::Mode;
  // The quotes and the line break are there for the "text missing" row: they must come out escaped
  // in the failure message, while the "contained" rows match against the raw text.
  const StopPayload text_stop{std::string("disk \"full\"\n"), "FailureStop"};
  const std::vector<ClassifyRow> rows = {
      {"plain returns", Mode::None, "", std::nullopt, "ok"},
      {"plain stops", Mode::None, "", text_stop, "failed"},
      {"plain non-text stop", Mode::None, "", non_text_payload("int"), "failed"},
      {"any returns", Mode::Any, "", std::nullopt,
       "failed: test did not panic as expected at suite/sample.cpp:12:4"},
      {"any stops", Mode::Any, "", text_stop, "ok"},
      {"any non-text stop", Mode::Any, "", non_text_payload("int"), "ok"},
      {"text returns", Mode::WithText, "full", std::nullopt,
       "failed: test did not panic as expected at suite/sample.cpp:12:4"},
      {"text contained", Mode::WithText, "full", text_stop, "ok"},
      {"empty text always contained", Mode::WithText, "", text_stop, "ok"},
      {"text missing", Mode::WithText, "empty\t", text_stop,
       "failed: panic did not contain expected string\n"
       "      panic message: \"disk \\\"full\\\"\\n\"\n"
       " expected substring: \"empty\\t\""},
      {"non-text payload", Mode::WithText, "full", non_text_payload("std::vector<int>"),
       "failed: expected panic with string value,\n"
       " found non-string value: `std::vector<int>`\n"
       "     expected substring: \"full\""},
  };
  for (const ClassifyRow& row : rows) {
    // Neither a duration nor time options are passed, so only the stop and the expectation can
    // decide the result.
    const CaseResult result = classify_outcome(descriptor_with(row.mode, row.expected_text),
                                               row.stop, std::nullopt, std::nullopt);
    EXPECT_EQ(describe(result), row.want) << row.label;
  }
}

TEST(ClassifyOutcome, MissingSourcePathLeavesTheLocationOut) {
  CaseDescriptor d = descriptor_with(ExpectedFailure::Mode::Any);
  d.source_path.clear();
  EXPECT_EQ(describe(classify_outcome(d, std::nullopt, std::nullopt, std::nullopt)),
            "failed: test did not panic as expected");
}

// The limit is inclusive and depends on the case kind: an Integration case passes at 999 ms and
// times out at 1000 ms. A stop after 2000 ms stays "failed", because time only overrides a result
// that would have been ok. Without error_on_excess even 5000 ms is accepted.
TEST(ClassifyOutcome, EnsureTimeTimesOutOnlyOkResultsAtOrAboveCritical) {
  TimeOptions ensure;
  ensure.error_on_excess = true;
  TimeOptions report_only;
  const CaseDescriptor plain = descriptor_with(ExpectedFailure::Mode::None);
  const StopPayload stop{std::string("x"), "FailureStop"};
  struct Row {
    std::optional<StopPayload> stop;
    Duration duration;
    TimeOptions options;
    const char* want;
  };
  const std::vector<Row> rows = {
      {std::nullopt, milliseconds(999), ensure, "ok"},
      {std::nullopt, milliseconds(1000), ensure, "timed out"},
      {std::nullopt, milliseconds(5000), report_only, "ok"},
      {stop, milliseconds(2000), ensure, "failed"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(describe(classify_outcome(plain, row.stop, row.duration, row.options)), row.want)
        << row.duration.count();
  }
  // Only the kind changes here, and with it the limit: 119 seconds still pass and 120 seconds time
  // out.
  CaseDescriptor unknown = plain;
  unknown.kind = CaseKind::Unknown;
  EXPECT_EQ(describe(classify_outcome(unknown, std::nullopt, std::chrono::seconds(119), ensure)),
            "ok");
  EXPECT_EQ(describe(classify_outcome(unknown, std::nullopt, std::chrono::seconds(120), ensure)),
            "timed out");
}

// The location 7:11 differs on purpose from the 20:5 that other tests pass to fail(), so a report
// shows whether its location came from the descriptor or from the failure itself.
TestCase case_with(std::string name, TestEntry entry) {
  TestCase test_case{CaseDescriptor{}, std::move(entry)};
  test_case.descriptor.name = std::move(name);
  test_case.descriptor.source_path = "suite/cases.cpp";
  test_case.descriptor.start_line = 7;
  test_case.descriptor.start_col = 11;
  test_case.descriptor.kind = CaseKind::Integration;
  return test_case;
}

// The outcome has to be received before the join, since join_case takes it by reference and may
// rewrite its result. The handle is empty when no thread was started, as for an ignored case, and
// is passed on all the same.
CaseOutcome run_one(const TestCase& test_case, const RunOptions& options = {}) {
  auto channel = std::make_shared<OutcomeChannel>();
  std::optional<CaseHandle> handle = start_case(3, test_case, options, channel);
  CaseOutcome outcome = channel->receive();
  join_case(std::move(handle), outcome);
  return outcome;
}

TEST(StartCase, IgnoredCaseReportsAtOnceWithoutCallingTheEntry) {
  bool called = false;
  TestCase test_case = case_with("skipped", [&]() -> std::optional<std::string> {
    called = true;
    return std::nullopt;
  });
  test_case.descriptor.ignore = true;
  auto channel = std::make_shared<OutcomeChannel>();
  EXPECT_FALSE(start_case(0, test_case, RunOptions{}, channel).has_value());
  // A deadline of now makes this a poll: the outcome must already be in the channel when
  // start_case returns, and a missing one fails the test instead of hanging it.
  const std::optional<CaseOutcome> outcome = channel->receive_until(OutcomeChannel::Clock::now());
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(std::holds_alternative<result::Ignored>(outcome->result));
  EXPECT_TRUE(outcome->captured.empty());
  EXPECT_FALSE(called);
}

TEST(StartCase, TestsOffReportsEveryCaseIgnored) {
  RunOptions options;
  // The entry returns a text, which would count as a failure if it ran, so an Ignored result also
  // shows that it was not used.
  options.run_tests = false;
  const CaseOutcome outcome = run_one(
      case_with("bench_mode", []() -> std::optional<std::string> { return "never run"; }), options);
  EXPECT_TRUE(std::holds_alternative<result::Ignored>(outcome.result));
}

TEST(StartCase, CapturesOutputAndFailureReportOnTheNamedCaseThread) {
  install_capture_routing();
  // The comparison below is exact and leaves no room for the one-time backtrace note, so the note
  // is used up before the case runs.
  test_support::spend_backtrace_note();
  const CaseOutcome outcome =
      run_one(case_with("writes_then_fails", []() -> std::optional<std::string> {
        std::cout << "to out " << 42 << "\n";
        std::cerr << "to err\n";
        fail("value was 7", SourceLocation{"suite/cases.cpp", 20, 5});
      }));
  EXPECT_EQ(outcome.id, 3U);
  EXPECT_TRUE(std::holds_alternative<result::Failed>(outcome.result));
  // Standard output, standard error and the failure report share one buffer in the order they were
  // written. Thread ids differ from run to run, so they are replaced by a fixed mark before
  // comparing.
  EXPECT_EQ(test_support::without_thread_ids(outcome.captured),
            "to out 42\nto err\n\nthread 'writes_then_fails' (<tid>) panicked at "
            "suite/cases.cpp:20:5:\nvalue was 7\n");
}

// A standard exception carries no source location, so the report falls back to the descriptor's
// 7:11 and uses what() as its message.
TEST(StartCase, OtherExceptionsAreReportedAtTheCaseLocation) {
  test_support::spend_backtrace_note();
  const CaseOutcome outcome = run_one(case_with(
      "throws", []() -> std::optional<std::string> { throw std::out_of_range("index 9"); }));
  EXPECT_TRUE(std::holds_alternative<result::Failed>(outcome.result));
  EXPECT_EQ(test_support::without_thread_ids(outcome.captured),
            "\nthread 'throws' (<tid>) panicked at suite/cases.cpp:7:11:\nindex 9\n");
}

// A returned text is matched like the text of a stop: "bad status" contains "status", so the first
// run is ok. With the expectation reset the same text is a plain failure, and the capture stays
// empty because nothing was thrown or printed.
TEST(StartCase, ReturnedFailureTextFailsWithoutReport) {
  TestCase test_case =
      case_with("returns_text", []() -> std::optional<std::string> { return "bad status"; });
  test_case.descriptor.expected_failure = {ExpectedFailure::Mode::WithText, "status"};
  EXPECT_TRUE(std::holds_alternative<result::Ok>(run_one(test_case).result));
  test_case.descriptor.expected_failure = {};
  const CaseOutcome outcome = run_one(test_case);
  EXPECT_TRUE(std::holds_alternative<result::Failed>(outcome.result));
  EXPECT_EQ(outcome.captured, "");
}

TEST(StartCase, NoCaptureLeavesCapturedEmptyAndMeasuresOnlyWithTimeOptions) {
  RunOptions options;
  options.no_capture = true;
  const TestCase quiet = case_with("quiet", []() -> std::optional<std::string> { return {}; });
  const CaseOutcome untimed = run_one(quiet, options);
  EXPECT_TRUE(untimed.captured.empty());
  EXPECT_FALSE(untimed.duration.has_value());
  // Default time options are enough to have the duration measured; error_on_excess matters only
  // for judging it.
  options.time_options = TimeOptions{};
  EXPECT_TRUE(run_one(quiet, options).duration.has_value());
}

// The case thread writes `seen`, and the test reads it only after run_one has received the outcome
// and joined, so the two accesses cannot overlap.
TEST(StartCase, ThreadBearsTheCaseName) {
  std::string seen;
  run_one(case_with("named_case", [&]() -> std::optional<std::string> {
    seen = thread_name();
    return std::nullopt;
  }));
  EXPECT_EQ(seen, "named_case");
}

// A thread creation that fails as the system's does, with `kError`.
template <int kError>
int refuse_thread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
  // The error is the return value and errno is left alone, which is how pthread_create itself
  // reports failure.
  return kError;
}

// Runs `check` on a thread named for reports as the runner names its own.
void on_a_runner_thread(const std::function<void()>& check) {
  // A fresh thread keeps the report name away from the thread that runs the tests. Joining before
  // returning keeps `check`, and the locals it refers to, alive while they are in use.
  std::thread([&check] {
    set_report_name("main");
    check();
  }).join();
}

constexpr std::string_view kNote =
    "note: run with `TARV_TEST_BACKTRACE=1` environment variable to display a backtrace\n";

// At the thread limit the case runs where start_case was called, on the runner's thread; its
// failure report then names that thread 'main', as the runner's own reports do.
TEST(StartCase, AtTheThreadLimitTheCaseRunsOnTheCallingThread) {
  install_capture_routing();
  on_a_runner_thread([] {
    const pthread_t caller = pthread_self();
    bool ran_on_caller = false;
    const TestCase test_case = case_with("at_the_limit", [&]() -> std::optional<std::string> {
      ran_on_caller = pthread_equal(pthread_self(), caller) != 0;
      std::cout << "printed at the limit\n";
      fail("value was 7", SourceLocation{"suite/cases.cpp", 20, 5});
    });
    auto channel = std::make_shared<OutcomeChannel>();
    // EAGAIN is the error that leads to the fallback. The case has already finished when
    // start_case returns, so there is no thread to hand back.
    EXPECT_FALSE(
        start_case(5, test_case, RunOptions{}, channel, refuse_thread<EAGAIN>).has_value());
    EXPECT_TRUE(ran_on_caller);
    // The case only borrowed this thread. Were its buffer still attached, later output of the
    // runner would end up in the capture of a finished case.
    EXPECT_EQ(thread_capture(), nullptr) << "the case's capture outlived it on the calling thread";

    const std::optional<CaseOutcome> outcome = channel->receive_until(OutcomeChannel::Clock::now());
    ASSERT_TRUE(outcome.has_value());
    // A second poll must find nothing, which shows that the inline path reports exactly once.
    EXPECT_FALSE(channel->receive_until(OutcomeChannel::Clock::now()).has_value())
        << "more than one outcome";
    EXPECT_EQ(outcome->id, 5U);
    EXPECT_TRUE(std::holds_alternative<result::Failed>(outcome->result));
    // The real thread id is used here instead of a mark: the report matches only if it was written
    // on this very thread.
    const std::string report = "printed at the limit\n\nthread 'main' (" +
                               std::to_string(os_thread_id()) +
                               ") panicked at suite/cases.cpp:20:5:\nvalue was 7\n";
    // The note is not used up beforehand in this test, so whether it follows the report depends on
    // what ran earlier in the process. Both forms are accepted.
    EXPECT_TRUE(outcome->captured == report || outcome->captured == report + std::string(kNote))
        << outcome->captured;
  });
}

// Unlike EAGAIN, these errors do not fall back to the calling thread: start_case throws
// FailureStop there, the entry is not called and the channel stays empty. The failure report goes
// to the capture of the calling thread, since no case has one yet.
TEST(StartCase, AnyOtherStartErrorStopsTheCallingThread) {
  struct Row {
    ThreadCreateFn create_thread;
    std::string message;
  };
  const Row rows[] = {
      {refuse_thread<EINVAL>, "failed to spawn thread to run test: Invalid argument (os error 22)"},
      {refuse_thread<EPERM>,
       "failed to spawn thread to run test: Operation not permitted (os error 1)"},
  };
  install_capture_routing();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    on_a_runner_thread([&row] {
      bool called = false;
      const TestCase test_case = case_with("never_started", [&]() -> std::optional<std::string> {
        called = true;
        return std::nullopt;
      });
      auto channel = std::make_shared<OutcomeChannel>();
      const auto runner_output = std::make_shared<CaptureBuffer>();
      std::string stopped_with;
      {
        // The inner block ends this capture before the buffer is read and the checks below run.
        const CaptureScope capturing(runner_output);
        try {
          start_case(1, test_case, RunOptions{}, channel, row.create_thread);
          ADD_FAILURE() << "the start went on";
        } catch (const FailureStop& stop) {
          stopped_with = stop.message();
        }
      }
      EXPECT_EQ(stopped_with, row.message);
      EXPECT_FALSE(called);
      EXPECT_FALSE(channel->receive_until(OutcomeChannel::Clock::now()).has_value());
      const std::string report = runner_output->contents();
      // The expected head stops after the file name and colon, so moving lines within
      // case_thread.cpp does not break the test.
      const std::string head = "\nthread 'main' (" + std::to_string(os_thread_id()) +
                               ") panicked at runner/execution/case_thread.cpp:";
      EXPECT_EQ(report.substr(0, head.size()), head) << report;
      EXPECT_NE(report.find(":\n" + row.message + "\n"), std::string::npos) << report;
    });
  }
}

TEST(JoinCase, StopAfterReportingSuccessTurnsOkIntoFailure) {
  struct Row {
    CaseResult sent;
    const char* want;
  };
  for (const Row& row : {Row{result::Ok{}, "failed: panicked after reporting success"},
                         Row{result::Failed{}, "failed"}}) {
    std::optional<NamedThread> thread = start_named_thread("joined", [] {});
    ASSERT_TRUE(thread);
    // The thread body does nothing and ends normally; the flag set to true by hand is what tells
    // join_case that the case stopped after it had reported. Only an Ok is overturned by it, and a
    // result that is already Failed is kept without a new message.
    CaseHandle handle{std::move(*thread), std::make_shared<std::atomic<bool>>(true), nullptr};
    CaseOutcome outcome;
    outcome.result = row.sent;
    join_case(std::move(handle), outcome);
    EXPECT_EQ(describe(outcome.result), row.want);
  }
}

TEST(MinStack, ReadsOptionalPlusAndDigitsElseKeepsTheDefault) {
  struct Row {
    std::optional<std::string> value;
    std::size_t want;
  };
  // PTHREAD_STACK_MIN need not be a compile-time constant nor have the type std::size_t, so it is
  // read at run time and cast.
  const std::size_t smallest = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  // Anything but an optional plus followed by digits gives the default, and so does a number too
  // large to represent. A valid but tiny value is raised instead: "1" becomes the smallest stack
  // the system allows.
  const std::vector<Row> rows = {
      {std::nullopt, kDefaultStackSize},
      {"8388608", 8388608},
      {"+4194304", 4194304},
      {"", kDefaultStackSize},
      {"+", kDefaultStackSize},
      {" 4194304", kDefaultStackSize},
      {"4M", kDefaultStackSize},
      {"-1", kDefaultStackSize},
      {"99999999999999999999999", kDefaultStackSize},
      {"1", smallest},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(parse_min_stack(row.value), row.want) << row.value.value_or("<unset>");
  }
}

// Must run on the thread being measured, as it asks about pthread_self(). A failed query gives 0,
// which cannot satisfy the check in the test that uses it. The filled attribute object has to be
// destroyed after reading.
std::size_t own_stack_size() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  std::size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

TEST(MinStack, CaseThreadGetsTheStackSizeOfTheRunsOptions) {
  constexpr std::size_t kAsked = 8 * 1024 * 1024;
  RunOptions options;
  options.case_stack_size = kAsked;
  std::size_t seen = 0;
  run_one(case_with("sized",
                    [&seen]() -> std::optional<std::string> {
                      seen = own_stack_size();
                      return std::nullopt;
                    }),
          options);
  // The system may grant more than the 8388608 bytes asked for, so only the lower bound is
  // checked.
  EXPECT_GE(seen, kAsked);
}

}  // namespace
}  // namespace runner
