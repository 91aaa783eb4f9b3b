#include "runner/reporting/result_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "runner/core/io_error.hpp"
#include "runner/core/text.hpp"
#include "runner/execution/capture.hpp"

namespace runner {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

std::string result_word(const CaseDescriptor& descriptor, const CaseResult& result) {
  return std::visit(
      Overloaded{
          [](const result::Ok&) -> std::string { return "ok"; },
          [](const result::Failed&) -> std::string { return "failed"; },
          [](const result::FailedWithMessage& f) { return "failed: " + f.message; },
          [&](const result::Ignored&) -> std::string {
            if (descriptor.ignore_message) return "ignored: " + *descriptor.ignore_message;
            return "ignored";
          },
          [](const result::Bench& b) { return bench_samples_text(b); },
          [](const result::TimedOut&) -> std::string { return "failed (time limit exceeded)"; },
      },
      result);
}

}  // namespace

ResultLog::ResultLog(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
  if (fd_ < 0) throw_io_error("cannot create log file " + path);
}

ResultLog::~ResultLog() { ::close(fd_); }

void ResultLog::write(std::string_view line) {
  if (!write_all(fd_, line)) throw_io_error("cannot write to the log file");
}

std::string result_log_line(const CaseDescriptor& descriptor, const CaseResult& result,
                            std::optional<Duration> duration) {
  std::string line = result_word(descriptor, result) + " " + descriptor.name;
  if (duration) line += " <" + seconds_text(*duration, 3) + "s>";
  return line + "\n";
}

}  // namespace runner
