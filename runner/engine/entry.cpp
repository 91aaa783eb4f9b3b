#include "runner/engine/entry.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runner/engine/engine.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/case_thread.hpp"
#include "runner/execution/failure.hpp"
#include "runner/execution/stack_overflow.hpp"
#include "runner/execution/stop_payload.hpp"
#include "runner/execution/thread_name.hpp"
#include "runner/reporting/terminal.hpp"

namespace runner {
namespace {

constexpr int kFailureStatus = 101;

// Ends the process without static destructors, which must not run under live case threads.
[[noreturn]] void end_now(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

// A standard stream the process was started without leaves its descriptor free, and the next
// file opened (the log file, a pipe to the tool) would take its number and receive the report.
// A read-only /dev/null holds the place; writing to it still fails as on a closed descriptor.
void hold_standard_descriptors() {
  // One poll answers for all three: a closed descriptor comes back marked invalid.
  pollfd standard[3] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  if (::poll(standard, 3, 0) < 0) return;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if ((standard[fd].revents & POLLNVAL) == 0) continue;
    const int placeholder = ::open("/dev/null", O_RDONLY);
    if (placeholder >= 0 && placeholder != fd) {
      ::dup2(placeholder, fd);
      ::close(placeholder);
    }
  }
}

EngineSeams process_seams() {
  EngineSeams seams;
  seams.env = process_environment();
  seams.stdout_is_tty = stdout_is_terminal();
  seams.make_report = [env = seams.env](const ReportSettings& settings) {
    return make_formatter(settings, settings.use_color ? choose_sink(env) : raw_sink());
  };
  return seams;
}

}  // namespace

int test_main(int argc, char** argv, std::span<const TestCase* const> registry) {
  hold_standard_descriptors();
  set_report_name("main");
  arm_overflow_detection();
  install_capture_routing();
  // A closed standard output must surface as a write error of the run, not kill the process.
  ::signal(SIGPIPE, SIG_IGN);
  const EngineSeams seams = process_seams();
  // Each reads its variable through the run's environment when first needed: the backtrace
  // style at the first failure stop, the stack size at the first case thread.
  configure_failure_reports(seams.env);
  configure_case_threads(seams.env);
  const std::vector<std::string> arguments(argv, argv + argc);
  try {
    const MainEnd end = run_from_command_line(arguments, registry, seams);
    if (end.abandoned) end_now(end.status);
    return end.status;
  } catch (const FailureStop&) {
    // Its report, naming this thread "main", is already written; case threads may be running.
    end_now(kFailureStatus);
  } catch (...) {
    write_failure_report(current_exception_message(), SourceLocation::current());
    end_now(kFailureStatus);
  }
}

}  // namespace runner
