/*
 * Exercises the descriptor owner on real pipes, device files and a scratch file. Calls that take a
 * context string are expected to throw IoError carrying that context and the system's code, while
 * try_open_at, read_once and write_once answer with their result and errno. Ownership is checked
 * from outside: a test saves the raw number, moves, releases or closes the object, then asks the
 * kernel whether that number is still open. Small guard classes change signal handling or create a
 * file, and undo it when their scope ends.
 */
#include "runner/core/file_descriptor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "runner/core/io_error.hpp"

namespace runner {
namespace {

// Whether `fd` names an open descriptor of this process.
bool is_open_fd(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Bytes that differ from one position to the next, so that a lost or repeated piece shows.
std::string numbered_bytes(std::size_t size) {
  // Size 5 builds "0,1,2," and cuts it to "0,1,2": the loop may overshoot by part of a number, and
  // the resize trims it to the exact length.
  std::string bytes;
  bytes.reserve(size);
  for (std::size_t i = 0; bytes.size() < size; ++i) bytes += std::to_string(i) + ",";
  bytes.resize(size);
  return bytes;
}

// A scratch file of the test's own, removed afterwards.
class ScratchFile {
 public:
  ScratchFile() {
    // mkstemp overwrites the six X characters in place, so path_ holds the real name afterwards.
    // It also creates the file, which is why tests can open it without O_CREAT.
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "mkstemp");
    ::close(fd);
  }
  // A copy would remove the same file a second time, and perhaps while the other object still uses
  // it.
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() { std::remove(path_.c_str()); }

  const char* path() const { return path_.c_str(); }

 private:
  std::string path_ = ::testing::TempDir() + "file_descriptor_XXXXXX";
};

// For the scope of one test: `signal` runs a handler that only counts, and interrupts blocking
// calls rather than restarting them, as a handler installed without SA_RESTART does.
class InterruptingSignal {
 public:
  explicit InterruptingSignal(int signal) : signal_(signal) {
    struct sigaction action {};
    // A signal handler gets no user data, so the lambda captures nothing and counts in a static
    // atomic.
    action.sa_handler = [](int) { delivered.fetch_add(1, std::memory_order_relaxed); };
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(signal_, &action, &previous_);
  }
  InterruptingSignal(const InterruptingSignal&) = delete;
  InterruptingSignal& operator=(const InterruptingSignal&) = delete;
  ~InterruptingSignal() { ::sigaction(signal_, &previous_, nullptr); }

  // Never set back to zero; a test compares it with the value it read at its own start.
  static inline std::atomic<int> delivered{0};

 private:
  int signal_;
  struct sigaction previous_ {};
};

// For the scope of one test, a write to a pipe without a reader fails with EPIPE instead of
// killing the process, as it does in the runner.
class IgnoredSigpipe {
 public:
  // signal returns the earlier disposition, which the destructor reinstates. The setting applies
  // to the whole process, not just to this thread.
  IgnoredSigpipe() : previous_(::signal(SIGPIPE, SIG_IGN)) {}
  IgnoredSigpipe(const IgnoredSigpipe&) = delete;
  IgnoredSigpipe& operator=(const IgnoredSigpipe&) = delete;
  ~IgnoredSigpipe() { ::signal(SIGPIPE, previous_); }

 private:
  sighandler_t previous_;
};

// A pipe holding one page makes the writer block over and over; signals sent to the writer
// and the reader meanwhile break their calls off, before or after part of the bytes went
// through. Every byte still arrives, once and in order.
TEST(FileDescriptor, BytesSurviveInterruptedAndPartialWritesAndReads) {
  // Declared before the threads start and destroyed after they are joined, since SIGUSR1 without a
  // handler would end the process.
  const InterruptingSignal interrupting(SIGUSR1);
  const IgnoredSigpipe ignored;  // should the reader give up, the writer hears of it and ends
  const int delivered_before = InterruptingSignal::delivered.load();
  Pipe pipe = open_pipe("cannot create a pipe");
  // The call answers with the capacity it set. At 4096 bytes, the 4 MiB payload needs at least
  // 1024 fillings of the pipe, which gives the signals many blocked calls to hit.
  ASSERT_GT(::fcntl(pipe.write_end.get(), F_SETPIPE_SZ, 4096), 0);
  const std::string payload = numbered_bytes(4 * 1024 * 1024);

  std::atomic<bool> writing{true};
  std::string write_error;
  // The thread takes over the write end, so no other copy stays open here. The reader sees end of
  // file only once that one is closed, when the thread's function object is destroyed.
  std::thread writer([&, write_end = std::move(pipe.write_end)] {
    try {
      write_end.write_all(payload, "cannot write the payload");
    } catch (const IoError& error) {
      // An exception leaving the thread function would terminate the process, so the text is kept
      // and checked after the join.
      write_error = error.what();
    }
    // Reached after success and after an IoError alike; otherwise the interrupter would loop
    // forever and its join would hang.
    writing = false;
  });
  // The captures are evaluated on the test thread, so pthread_self names the reader here and not
  // the interrupter.
  std::thread interrupter([&, target = writer.native_handle(), reader = ::pthread_self()] {
    while (writing) {
      ::pthread_kill(target, SIGUSR1);
      ::pthread_kill(reader, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  std::string received;
  try {
    received = pipe.read_end.read_to_end("cannot read the payload");
  } catch (const IoError& error) {
    ADD_FAILURE() << error.what();
    // Closing the read end makes a writer blocked on the full pipe fail with EPIPE; left open, the
    // joins below would wait forever.
    pipe.read_end = {};
  }
  // The interrupter stops once the writer is done writing, before the writer's end is joined.
  interrupter.join();
  writer.join();
  EXPECT_EQ(write_error, "");
  EXPECT_EQ(received.size(), payload.size());
  // Compared as a bool so that a mismatch does not print megabytes of payload.
  EXPECT_TRUE(received == payload) << "the bytes arrived changed";
  EXPECT_GT(InterruptingSignal::delivered.load(), delivered_before) << "no signal came";
}

TEST(FileDescriptor, FailedWriteNamesTheCallersContextAndTheSystemError) {
  const IgnoredSigpipe ignored;
  struct Row {
    const char* target;
    FileDescriptor (*open)();
    int want_code;
    const char* want_message;
  };
  const Row rows[] = {
      {"pipe without reader",
       [] {
         // The read end closes with the local pipe on return, so the write end handed out has no
         // reader left.
         Pipe pipe = open_pipe("cannot create a pipe");
         return std::move(pipe.write_end);
       },
       EPIPE, "cannot write to the log file: broken pipe (os error 32): Broken pipe"},
      {"full device", [] { return FileDescriptor::open("/dev/full", O_WRONLY, 0, "open"); }, ENOSPC,
       "cannot write to the log file: storage full (os error 28): No space left on device"},
      {"descriptor open for reading",
       [] { return FileDescriptor::open("/dev/null", O_RDONLY, 0, "open"); }, EBADF,
       "cannot write to the log file: bad file descriptor (os error 9): Bad file descriptor"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    const FileDescriptor target = row.open();
    try {
      target.write_all("line\n", "cannot write to the log file");
      ADD_FAILURE() << "the write succeeded";
    } catch (const IoError& error) {
      EXPECT_EQ(error.os_code(), row.want_code);
      EXPECT_EQ(error.context(), "cannot write to the log file");
      EXPECT_STREQ(error.what(), row.want_message);
    }
  }
}

TEST(FileDescriptor, WriteToABorrowedDescriptorLeavesItOpen) {
  Pipe pipe = open_pipe("cannot create a pipe");
  write_all(pipe.write_end.get(), "borrowed", "cannot write");
  EXPECT_TRUE(is_open_fd(pipe.write_end.get()));
  // Reading to the end waits until no write end is open, so this one has to go first.
  pipe.write_end.close("cannot close");
  EXPECT_EQ(pipe.read_end.read_to_end("cannot read"), "borrowed");
}

TEST(FileDescriptor, ReadsAFileToItsEndAcrossManyReads) {
  const ScratchFile file;
  // 1048593 bytes is an odd length, so reads through a buffer of even size cannot all be full
  // ones.
  const std::string content = numbered_bytes(1024 * 1024 + 17);
  FileDescriptor writing = FileDescriptor::open(file.path(), O_WRONLY | O_TRUNC, 0, "open");
  writing.write_all(content, "cannot write");
  writing.close("cannot close");
  EXPECT_TRUE(FileDescriptor::open(file.path(), O_RDONLY, 0, "open").read_to_end("cannot read") ==
              content);

  const FileDescriptor emptied = FileDescriptor::open(file.path(), O_RDWR | O_TRUNC, 0, "open");
  EXPECT_EQ(emptied.read_to_end("cannot read"), "");
}

TEST(FileDescriptor, ReadSomeAppendsWhatOneReadGives) {
  Pipe pipe = open_pipe("cannot create a pipe");
  pipe.write_end.write_all("first", "cannot write");
  // The prefix tells appending from overwriting, and the result of 5 counts the new bytes alone.
  std::string bytes = "kept:";
  EXPECT_EQ(pipe.read_end.read_some(bytes, "cannot read"), 5U);
  EXPECT_EQ(bytes, "kept:first");
  // Assigning an empty object closes the write end, so the next read meets end of file: it answers
  // 0 and leaves the string as it was.
  pipe.write_end = {};
  EXPECT_EQ(pipe.read_end.read_some(bytes, "cannot read"), 0U);
  EXPECT_EQ(bytes, "kept:first");
}

TEST(FileDescriptor, FailedOpenAndReadNameTheCallersContext) {
  try {
    // O_CREAT creates a missing file but not a missing directory, so the open fails with ENOENT.
    FileDescriptor::open("/nonexistent/results.txt", O_WRONLY | O_CREAT, 0666,
                         "cannot create log file /nonexistent/results.txt");
    ADD_FAILURE() << "the open succeeded";
  } catch (const IoError& error) {
    EXPECT_STREQ(error.what(),
                 "cannot create log file /nonexistent/results.txt: not found (os error 2): No "
                 "such file or directory");
  }
  const FileDescriptor write_only = FileDescriptor::open("/dev/null", O_WRONLY, 0, "open");
  std::string bytes = "kept";
  try {
    write_only.read_some(bytes, "cannot read the tool's output");
    ADD_FAILURE() << "the read succeeded";
  } catch (const IoError& error) {
    EXPECT_EQ(error.os_code(), EBADF);
    EXPECT_EQ(error.context(), "cannot read the tool's output");
  }
  EXPECT_EQ(bytes, "kept") << "a failed read changed what was there";
}

TEST(FileDescriptor, MovingHandsOverTheDescriptorWhichClosesOnce) {
  Pipe pipe = open_pipe("cannot create a pipe");
  // Saved before the moves, because an emptied object answers -1 and could no longer tell which
  // descriptor to check.
  const int number = pipe.read_end.get();
  std::optional<FileDescriptor> moved_to;
  {
    FileDescriptor moved_from = std::move(pipe.read_end);
    // The inner scope ends right after this move, so the destructor of the emptied object runs
    // while moved_to still owns the number.
    moved_to.emplace(std::move(moved_from));
    EXPECT_FALSE(moved_from.is_open());
    EXPECT_EQ(moved_from.get(), -1);
  }
  EXPECT_TRUE(is_open_fd(number)) << "an emptied object closed the descriptor it gave away";
  EXPECT_EQ(moved_to->get(), number);
  moved_to.reset();
  EXPECT_FALSE(is_open_fd(number));
}

TEST(FileDescriptor, MoveAssignmentClosesTheDescriptorItReplaces) {
  Pipe first = open_pipe("cannot create a pipe");
  Pipe second = open_pipe("cannot create a pipe");
  const int replaced = first.read_end.get();
  const int kept = second.read_end.get();
  first.read_end = std::move(second.read_end);
  EXPECT_FALSE(is_open_fd(replaced));
  EXPECT_EQ(first.read_end.get(), kept);
  EXPECT_TRUE(is_open_fd(kept));
}

TEST(FileDescriptor, ReleaseAndCloseLeaveTheObjectEmpty) {
  Pipe pipe = open_pipe("cannot create a pipe");
  // After release the number belongs to the test, which must close it itself.
  const int released = pipe.read_end.release();
  EXPECT_FALSE(pipe.read_end.is_open());
  EXPECT_TRUE(is_open_fd(released));
  ::close(released);

  const int closed = pipe.write_end.get();
  pipe.write_end.close("cannot close");
  EXPECT_FALSE(pipe.write_end.is_open());
  EXPECT_FALSE(is_open_fd(closed));
  pipe.write_end.close("cannot close");  // nothing left to close, nothing to report
}

TEST(FileDescriptor, PipeEndsAndOpenedFilesAreCloseOnExec) {
  const Pipe pipe = open_pipe("cannot create a pipe");
  const FileDescriptor file = FileDescriptor::open("/dev/null", O_RDONLY, 0, "open");
  // No caller here passes O_CLOEXEC, so the flag checked below has to come from the opening
  // functions themselves.
  const FileDescriptor at = FileDescriptor::try_open_at(AT_FDCWD, "/dev/null", O_RDONLY);
  for (const int fd : {pipe.read_end.get(), pipe.write_end.get(), file.get(), at.get()}) {
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << fd;
  }
}

TEST(FileDescriptor, ReadOnceAndWriteOnceAnswerAsTheSystemDoes) {
  Pipe pipe = open_pipe("cannot create a pipe");
  EXPECT_EQ(pipe.write_end.write_once("abc", 3), 3);
  char bytes[16] = {};
  // Sixteen bytes are asked for and 3 are there; a single read hands over what the pipe holds and
  // does not wait for more.
  EXPECT_EQ(pipe.read_end.read_once(bytes, sizeof bytes), 3);
  EXPECT_EQ(std::string(bytes, 3), "abc");
  pipe.write_end = {};
  EXPECT_EQ(pipe.read_end.read_once(bytes, sizeof bytes), 0) << "no end of file";
  const FileDescriptor none;
  // Cleared so that the EBADF seen afterwards must come from this call.
  errno = 0;
  EXPECT_EQ(none.read_once(bytes, sizeof bytes), -1);
  EXPECT_EQ(errno, EBADF);
  errno = 0;
  EXPECT_EQ(none.write_once("x", 1), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(FileDescriptor, TryOpenAtOpensBelowADirectoryOrAnswersWithErrno) {
  const ScratchFile file;
  const std::string path = file.path();
  // Splits at the last slash: /tmp/file_descriptor_abc123 gives the directory /tmp and the name
  // file_descriptor_abc123, which is then looked up relative to the opened directory.
  const std::string dir_path = path.substr(0, path.rfind('/'));
  const std::string name = path.substr(path.rfind('/') + 1);
  const FileDescriptor dir = FileDescriptor::try_open_at(AT_FDCWD, dir_path.c_str(), O_RDONLY);
  ASSERT_TRUE(dir.is_open());
  EXPECT_TRUE(FileDescriptor::try_open_at(dir.get(), name.c_str(), O_RDONLY).is_open());
  errno = 0;
  EXPECT_FALSE(FileDescriptor::try_open_at(dir.get(), "no such file", O_RDONLY).is_open());
  EXPECT_EQ(errno, ENOENT);
}

TEST(FileDescriptor, FromResultTakesTheDescriptorOrThrowsTheSystemsError) {
  const Pipe pipe = open_pipe("cannot create a pipe");
  // A duplicate has its own number, so closing it leaves the pipe's read end untouched.
  const int duplicate = ::dup(pipe.read_end.get());
  // The temporary owner dies at the end of this statement and closes the duplicate, which the next
  // line confirms.
  EXPECT_EQ(FileDescriptor::from_result(duplicate, "cannot watch").get(), duplicate);
  EXPECT_FALSE(is_open_fd(duplicate)) << "taken over but never closed";
  // Set by hand to stand for a failed system call: given -1, from_result takes the error code from
  // errno, so nothing that may change errno belongs in between.
  errno = EMFILE;
  try {
    FileDescriptor::from_result(-1, "cannot watch for signals");
    ADD_FAILURE() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.os_code(), EMFILE);
    EXPECT_EQ(error.context(), "cannot watch for signals");
  }
}

}  // namespace
}  // namespace runner
