#include "runner/execution/failure_report.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "runner/core/environment.hpp"
#include "runner/core/thread_name.hpp"
#include "runner/core/variable_names.hpp"
#include "runner/execution/capture.hpp"

namespace runner {
namespace {

constexpr std::size_t kReportBufferSize = 512;
constexpr int kMaxFrames = 128;

std::atomic<bool> note_written{false};
thread_local bool reporting = false;

// Set once before any case thread starts; atomic because every thread that stops reads it.
std::atomic<BacktraceStyle> backtrace_style{BacktraceStyle::Off};

std::string report_text(std::string_view message, const SourceLocation& where) {
  return "\nthread '" + thread_name() + "' (" + std::to_string(os_thread_id()) + ") panicked at " +
         where.file + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) +
         ":\n" + std::string(message) + "\n";
}

// Assembled in a fixed buffer first so that one write carries the whole report and reports of
// threads stopping together do not mix.
void write_report(std::string_view text) {
  char buffer[kReportBufferSize];
  if (text.size() <= sizeof buffer) {
    std::memcpy(buffer, text.data(), text.size());
    write_thread_output(STDERR_FILENO, std::string_view(buffer, text.size()));
  } else {
    write_thread_output(STDERR_FILENO, text);
  }
}

std::string backtrace_text(bool full) {
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, count), std::free);
  std::string text = "stack backtrace:\n";
  // The short form leaves out the frames of the reporting machinery itself.
  const int first = full ? 0 : 2;
  for (int i = first; i < count; ++i) {
    char index[16];
    std::snprintf(index, sizeof index, "%4d: ", i - first);
    text += index;
    text += symbols ? symbols.get()[i] : "<unknown>";
    text += "\n";
  }
  return text;
}

void write_backtrace_or_note(bool nested) {
  const BacktraceStyle style = nested ? BacktraceStyle::Full : backtrace_style.load();
  if (style != BacktraceStyle::Off) {
    write_thread_output(STDERR_FILENO, backtrace_text(style == BacktraceStyle::Full));
    return;
  }
  if (!note_written.exchange(true)) {
    write_thread_output(STDERR_FILENO, std::string("note: run with `") + kBacktraceVar +
                                           "=1` environment variable to display a backtrace\n");
  }
}

}  // namespace

void configure_failure_reports(BacktraceStyle style) { backtrace_style.store(style); }

void write_failure_report(std::string_view message, const SourceLocation& where) {
  // A stop raised while this thread is still unwinding or reporting an earlier one.
  const bool nested = reporting || std::uncaught_exceptions() > 0;
  const bool outer = !reporting;
  reporting = true;
  write_report(report_text(message, where));
  write_backtrace_or_note(nested);
  if (outer) reporting = false;
}

}  // namespace runner
