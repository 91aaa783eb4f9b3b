#include "runner/reporting/result_log.hpp"

#include <fcntl.h>

#include "runner/core/text.hpp"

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
    : file_(FileDescriptor::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666,
                                 "cannot create log file " + path)) {}

void ResultLog::write(std::string_view line) {
  file_.write_all(line, "cannot write to the log file");
}

std::string result_log_line(const CaseDescriptor& descriptor, const CaseResult& result,
                            std::optional<Duration> duration) {
  std::string line = result_word(descriptor, result) + " " + descriptor.name;
  if (duration) line += " <" + seconds_text(*duration, 3) + "s>";
  return line + "\n";
}

}  // namespace runner
