/*
 * Checks that output written through the standard streams reaches the buffer attached to the
 * writing thread, and that failure reports land there too. The fixture attaches a fresh buffer to
 * the test thread; helper threads inherit it, while plain threads start without one and must
 * attach it themselves. The tests join their threads before comparing the buffer's text, so the
 * comparisons do not depend on timing.
 */
#include "runner/execution/capture.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "runner/core/thread_name.hpp"
#include "runner/execution/failure.hpp"
#include "runner/execution/helper_thread.hpp"
#include "testing/backtrace_note.hpp"
#include "testing/normalise.hpp"

namespace runner {
namespace {

// Directs the test thread's output to a fresh buffer for the scope of one test.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_capture_routing();
    set_thread_capture(buffer_);
  }
  // Detaches the buffer so that output after the test no longer goes into it.
  void TearDown() override { set_thread_capture(nullptr); }

  std::shared_ptr<CaptureBuffer> buffer_ = std::make_shared<CaptureBuffer>();
};

TEST_F(CaptureTest, StandardStreamsLandInTheThreadsBufferInOrder) {
  std::cout << "one " << 1 << '\n';
  std::cerr << "two\n";
  std::clog << "three" << std::endl;
  EXPECT_EQ(buffer_->contents(), "one 1\ntwo\nthree\n");
}

TEST_F(CaptureTest, SpawnedThreadsInheritTheBufferPlainThreadsDoNot) {
  std::cout << "case\n";
  HelperThread helper = start_helper_thread([] {
    std::cout << "helper\n";
    // Started after "helper" is written and joined before the helper ends, which fixes the order
    // of the three lines expected below.
    HelperThread grandchild = start_helper_thread([] { std::cerr << "grandchild\n"; });
    grandchild.join();
  });
  EXPECT_TRUE(helper.join());
  // Starts out non-null, so the null seen afterwards proves that the plain thread really ran and
  // had no buffer.
  std::shared_ptr<CaptureBuffer> seen_by_plain_thread = buffer_;
  std::thread([&] { seen_by_plain_thread = thread_capture(); }).join();
  EXPECT_EQ(seen_by_plain_thread, nullptr);
  EXPECT_EQ(buffer_->contents(), "case\nhelper\ngrandchild\n");
}

TEST_F(CaptureTest, StopInsideSpawnedThreadIsReportedIntoTheBufferAndEndsOnlyThatThread) {
  // The exact comparison below leaves no room for a backtrace note, so this comes before the first
  // failure.
  test_support::spend_backtrace_note();
  HelperThread failing = start_helper_thread([] {
    fail("helper gave up", SourceLocation{"x.cpp", 3, 9});
  });
  EXPECT_FALSE(failing.join());
  // A thrown int carries no location, so the report shows the one given when the thread was
  // started.
  HelperThread throwing = start_helper_thread([] { throw 5; }, SourceLocation{"y.cpp", 1, 2});
  EXPECT_FALSE(throwing.join());
  EXPECT_EQ(test_support::without_thread_ids(buffer_->contents()),
            "\nthread '<unnamed>' (<tid>) panicked at x.cpp:3:9:\nhelper gave up\n"
            "\nthread '<unnamed>' (<tid>) panicked at y.cpp:1:2:\n"
            "non-text failure payload of type `int`\n");
}

TEST_F(CaptureTest, FailureReportNamesTheThreadAndItsSystemId) {
  test_support::spend_backtrace_note();
  std::string tid;
  std::thread([&] {
    // A plain thread inherits no buffer, so without this the report would not reach the one
    // compared below.
    set_thread_capture(buffer_);
    set_thread_name("a_case_with_a_rather_long_name");
    tid = std::to_string(os_thread_id());
    char os_name[32] = {};
    pthread_getname_np(pthread_self(), os_name, sizeof os_name);
    // Linux keeps at most 15 characters of a thread name plus the terminator; the report below
    // still has the full name.
    EXPECT_STREQ(os_name, "a_case_with_a_r");
    // The stop must be caught here, as an exception leaving a std::thread's function terminates
    // the process. The report is expected in the buffer even though the stop is caught.
    try {
      fail("expected 1, got 2", SourceLocation{"suite/file.cpp", 40, 7});
    } catch (const FailureStop& stop) {
      EXPECT_EQ(stop.message(), "expected 1, got 2");
    }
  }).join();
  const std::string report = "\nthread 'a_case_with_a_rather_long_name' (" + tid +
                             ") panicked at suite/file.cpp:40:7:\nexpected 1, got 2\n";
  EXPECT_EQ(buffer_->contents(), report);
}

TEST_F(CaptureTest, SpawnedThreadLeftUnjoinedIsAwaitedAtScopeEnd) {
  // Declared outside the inner scope so that it outlives the helper, which writes to it by
  // reference.
  std::atomic<bool> finished{false};
  {
    HelperThread forgotten = start_helper_thread([&] {
      // The delay makes it likely that a destructor that did not wait would leave the flag false
      // at the check.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      finished = true;
    });
  }
  EXPECT_TRUE(finished);
}

TEST_F(CaptureTest, ConcurrentWritersNeverSplitEachOthersText) {
  std::vector<HelperThread> writers;
  for (int i = 0; i < 4; ++i) {
    writers.push_back(start_helper_thread([i] {
      // Each insertion is ten copies of one letter, a different letter for each writer.
      for (int n = 0; n < 200; ++n) std::cout << std::string(10, static_cast<char>('a' + i));
    }));
  }
  for (HelperThread& writer : writers) writer.join();
  const std::string text = buffer_->contents();
  // Four writers with 200 insertions of 10 characters give 8000; a lost write stops the test
  // before the slices are examined.
  ASSERT_EQ(text.size(), 4U * 200U * 10U);
  // Whole insertions keep every slice of ten aligned, so two letters within one slice would mean
  // that a write was split.
  for (std::size_t at = 0; at < text.size(); at += 10) {
    EXPECT_EQ(text.substr(at, 10), std::string(10, text[at])) << at;
  }
}

}  // namespace
}  // namespace runner
