#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace runner {

/// The bytes one case printed, shared under a mutex by the case's thread, the threads it
/// starts and the failure report written on them.
class CaptureBuffer : public std::enable_shared_from_this<CaptureBuffer> {
 public:
  /// Appends `bytes` in one piece, so concurrent writers never split each other's text.
  void append(std::string_view bytes);
  /// A copy of everything appended so far.
  std::string contents() const;

 private:
  mutable std::mutex mutex_;
  std::string bytes_;
};

/// Routes std::cout, std::cerr and std::clog, once per process, through the calling thread's
/// capture buffer, or straight to fd 1 / fd 2 (unbuffered) when the thread has none.
void install_capture_routing();

/// The calling thread's capture buffer, or null when its output goes to the console.
std::shared_ptr<CaptureBuffer> thread_capture();

/// Directs the calling thread's output to `buffer` (null: to the console again). The thread
/// does not keep the buffer alive: the caller holds it until it directs the output elsewhere.
void set_thread_capture(const std::shared_ptr<CaptureBuffer>& buffer);

/// Directs the calling thread's output to a buffer while in scope, holding the buffer, then
/// back to where it went before.
class CaptureScope {
 public:
  explicit CaptureScope(std::shared_ptr<CaptureBuffer> buffer);
  ~CaptureScope();
  CaptureScope(const CaptureScope&) = delete;
  CaptureScope& operator=(const CaptureScope&) = delete;

 private:
  std::shared_ptr<CaptureBuffer> buffer_;
  std::shared_ptr<CaptureBuffer> previous_;
};

/// Once closed, what a thread working for a case (case_tag.hpp) writes to the console is
/// dropped: after a run's last record, cases it gave up on must not add to its output. Closing
/// waits for such writes under way. Opened again for the next run of the process.
void close_console_to_cases();
void open_console_to_cases();

/// Writes `bytes` where the calling thread's output goes: its capture buffer, else `fd`, in
/// one write where the system allows. Returns false when the console write failed.
bool write_thread_output(int fd, std::string_view bytes);

}  // namespace runner
