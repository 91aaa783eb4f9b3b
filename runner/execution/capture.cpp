#include "runner/execution/capture.hpp"

#include <unistd.h>

#include <iostream>
#include <shared_mutex>
#include <streambuf>
#include <utility>

#include "runner/containment/case_tag.hpp"
#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"

namespace runner {
namespace {

// A plain pointer: a thread-local object with a destructor costs every thread a registration
// and an exit-time call, and case threads come by the thousand. Whoever directs a thread's
// output to a buffer holds that buffer meanwhile.
thread_local CaptureBuffer* current_capture = nullptr;

// Unbuffered on purpose: a byte handed to std::cout is either in the thread's capture buffer or
// already written to the descriptor, so nothing is lost when the process ends abruptly.
class RoutingStreambuf : public std::streambuf {
 public:
  explicit RoutingStreambuf(int fd) : fd_(fd) {}

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char byte = traits_type::to_char_type(ch);
    return write_thread_output(fd_, std::string_view(&byte, 1)) ? ch : traits_type::eof();
  }

  std::streamsize xsputn(const char* data, std::streamsize count) override {
    if (count <= 0) return 0;
    const auto size = static_cast<std::size_t>(count);
    return write_thread_output(fd_, std::string_view(data, size)) ? count : 0;
  }

 private:
  int fd_;
};

// Whether cases may still write to the console, and the lock that lets the closing wait for
// writes under way.
std::shared_mutex console_gate;
bool console_closed_to_cases = false;

bool write_to_console(int fd, std::string_view bytes) {
  try {
    write_all(fd, bytes, "failed to write the thread's output");
    return true;
  } catch (const IoError&) {
    // The stream or failure report that wrote has nowhere left to tell of it.
    return false;
  }
}

}  // namespace

void CaptureBuffer::append(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  bytes_.append(bytes);
}

std::string CaptureBuffer::contents() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

void install_capture_routing() {
  // A function-local static rather than std::call_once, which makes a system call to wake
  // waiters even when there are none.
  static const bool installed = [] {
    // Never destroyed: the standard streams are flushed at exit, after function-local statics
    // are gone, and must still find their buffers.
    auto* out = new RoutingStreambuf(STDOUT_FILENO);
    auto* err = new RoutingStreambuf(STDERR_FILENO);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::clog.rdbuf(err);
    return true;
  }();
  (void)installed;
}

std::shared_ptr<CaptureBuffer> thread_capture() {
  return current_capture == nullptr ? nullptr : current_capture->shared_from_this();
}

void set_thread_capture(const std::shared_ptr<CaptureBuffer>& buffer) {
  current_capture = buffer.get();
}

CaptureScope::CaptureScope(std::shared_ptr<CaptureBuffer> buffer)
    : buffer_(std::move(buffer)), previous_(thread_capture()) {
  set_thread_capture(buffer_);
}

CaptureScope::~CaptureScope() { set_thread_capture(previous_); }

void close_console_to_cases() {
  const std::unique_lock<std::shared_mutex> lock(console_gate);
  console_closed_to_cases = true;
}

void open_console_to_cases() {
  const std::unique_lock<std::shared_mutex> lock(console_gate);
  console_closed_to_cases = false;
}

bool write_thread_output(int fd, std::string_view bytes) {
  if (current_capture) {
    current_capture->append(bytes);
    return true;
  }
  if (current_case_tag() == 0) return write_to_console(fd, bytes);
  const std::shared_lock<std::shared_mutex> lock(console_gate);
  // Dropped as if written: the case is past caring, and a failed write would only stop it.
  if (console_closed_to_cases) return true;
  return write_to_console(fd, bytes);
}

}  // namespace runner
