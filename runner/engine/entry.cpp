#include "runner/engine/entry.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "runner/containment/early_exit_guard.hpp"
#include "runner/containment/run_containment.hpp"
#include "runner/core/case_registry.hpp"
#include "runner/core/exit_status.hpp"
#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/process_end.hpp"
#include "runner/core/signal_name.hpp"
#include "runner/core/standard_error.hpp"
#include "runner/core/thread_name.hpp"
#include "runner/engine/engine.hpp"
#include "runner/engine/marker_files.hpp"
#include "runner/engine/record_keeping.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/case_thread.hpp"
#include "runner/execution/failure.hpp"
#include "runner/execution/failure_report.hpp"
#include "runner/execution/fault_handler.hpp"
#include "runner/execution/run_context.hpp"
#include "runner/execution/stack_overflow.hpp"
#include "runner/execution/stop_payload.hpp"
#include "runner/execution/terminate_guard.hpp"
#include "runner/reporting/formats/junit.hpp"
#include "runner/reporting/terminal.hpp"
#include "runner/settings/command_line.hpp"
#include "runner/settings/settings.hpp"

namespace runner {
namespace {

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

EngineSeams process_seams(std::string junit_top_level_class) {
  EngineSeams seams;
  seams.junit_top_level_class = std::move(junit_top_level_class);
  seams.env_as_is = process_environment_bytes();
  seams.env = text_only(seams.env_as_is);
  seams.stdout_is_tty = stdout_is_terminal();
  seams.contain_run = true;
  seams.warn = tell_standard_error;
  std::error_code unknown;
  seams.executable = std::filesystem::read_symlink("/proc/self/exe", unknown);
  seams.make_report = [env = seams.env](const ReportSettings& settings) {
    return make_formatter(settings, settings.use_color ? choose_sink(env) : raw_sink());
  };
  return seams;
}

// The suite's JUnit class of its top-level cases, else the program's file name.
std::string junit_top_level_class(const SuiteHooks& hooks, int argc, char** argv) {
  if (!hooks.junit_top_level_class.empty()) return hooks.junit_top_level_class;
  return program_junit_class(argc > 0 && argv[0] != nullptr ? argv[0] : "");
}

/// The line that ends an interrupted run: the signal, and how many selected tests did not run
/// (given up or never started) when that is known.
std::string interrupted_line(int signal, std::optional<std::uint64_t> unreported) {
  std::string line = "error: run interrupted by " + signal_name(signal);
  if (unreported) {
    line += "; " + std::to_string(*unreported) + (*unreported == 1 ? " test" : " tests") +
            " did not run";
  }
  return line + "\n";
}

void tell_refusal(const SettingError& refused, const ErrorOutput& errors) {
  switch (refused.shown) {
    case SettingError::Shown::ErrorLine:
      errors("error: " + refused.message + "\n");
      return;
    case SettingError::Shown::FailureReport:
      write_failure_report(refused.message, refused.where);
      return;
  }
}

ProcessEnd parse_and_run(const SettingsRead& read, std::span<const TestCase* const> cases,
                         const EngineSeams& seams, const ErrorOutput& errors,
                         const SuiteHooks& hooks) {
  switch (read.kind) {
    case CommandLineResult::Kind::HelpShown:
      // Held back until now, so that a help that cannot be written is an I/O error with its
      // system error, as a listing's is.
      try {
        write_all(STDOUT_FILENO, read.shown, "failed to write the help");
        return ExitNormally{kSuccessStatus};
      } catch (const IoError& error) {
        errors("error: io error when printing help: " + error.describe() + "\n");
        return ExitNormally{kFailureStatus};
      }
    case CommandLineResult::Kind::Error:
      tell_refusal(read.error, errors);
      return ExitNormally{kFailureStatus};
    case CommandLineResult::Kind::Settings:
      break;
  }
  // The deprecation warning; a report that cannot be written fails later with its own error.
  std::cout << read.shown;
  const RunOptions& options = read.settings.options;
  if (options.list) {
    try {
      list_console(options, cases, seams);
      return ExitNormally{kSuccessStatus};
    } catch (const IoError& error) {
      errors("error: io error when listing tests: " + error.describe() + "\n");
      return ExitNormally{kFailureStatus};
    }
  }
  RunPreparation prepared;
  if (hooks.before_run) {
    prepared = hooks.before_run(seams.env_as_is ? seams.env_as_is : seams.env);
    if (prepared.refusal) {
      errors("error: " + *prepared.refusal + "\n");
      return ExitNormally{kFailureStatus};
    }
  }
  const RunContextScope run_context(std::move(prepared.context));
  if (read.run_refused) {
    tell_refusal(*read.run_refused, errors);
    return ExitNormally{kFailureStatus};
  }
  // Made before the run and ended after it on every path, exceptions included.
  std::optional<RunContainment> containment;
  if (seams.contain_run) {
    try {
      containment.emplace(read.settings.grace);
    } catch (const IoError& error) {
      errors(std::string("error: ") + error.what() + "\n");
      return ExitNormally{kFailureStatus};
    }
  }
  const AbortGuardScope guard(!options.no_capture);
  RecordKeeping keeping(read.settings, seams.executable, errors);
  ProcessEnd end;
  std::optional<std::uint64_t> unreported;
  try {
    const std::function<void()> stop_admitting = [&containment] {
      if (containment) containment->stop_admitting();
    };
    const RunOutcome run =
        run_console(options, cases, seams, containment ? &containment->interrupt() : nullptr,
                    stop_admitting, keeping.for_run());
    end = run.end;
    unreported = run.unreported;
    if (hooks.after_run) hooks.after_run(run);
    keeping.finish(cases);
  } catch (const IoError& error) {
    errors(std::string("error: ") + error.what() + "\n");
    // Cases may still be running; the caller must not wait for them.
    end = ExitAbandoningThreads{kFailureStatus};
  } catch (...) {
    // Whatever else escapes the run is test_main's to report, unless the run was interrupted:
    // the process then ends by the signal, with nothing more said.
    if (containment) {
      const ProcessEnd interrupted = containment->finish(ExitAbandoningThreads{kFailureStatus});
      if (std::holds_alternative<EndBySignal>(interrupted)) return interrupted;
    }
    throw;
  }
  if (containment) {
    end = containment->finish(end);
    if (const EndBySignal* by = std::get_if<EndBySignal>(&end)) {
      errors(interrupted_line(by->signal, unreported));
    }
  }
  return end;
}

}  // namespace

ProcessEnd run_with_settings(const SettingsRead& read, std::span<const TestCase* const> cases,
                             const EngineSeams& seams, const ErrorOutput& errors,
                             const SuiteHooks& hooks) {
  for (const auto& refusal : {duplicate_name_message, unlistable_name_message}) {
    if (const std::optional<std::string> message = refusal(cases)) {
      errors("error: " + *message + "\n");
      return ExitNormally{kFailureStatus};
    }
  }
  // Gone again on every way out of here, a failure stop's unwinding included; a process that
  // dies on the way (killed, aborted, ended from inside a case) leaves it for the build system.
  std::optional<PrematureExitMarker> marker;
  try {
    marker.emplace(read.settings.premature_exit_file);
  } catch (const IoError& error) {
    errors(std::string("error: ") + error.what() + "\n");
    return ExitNormally{kFailureStatus};
  }
  const ProcessEnd end = parse_and_run(read, cases, seams, errors, hooks);
  // Ending by a signal, the process dies as a killed one does, and leaves the file as it would.
  if (std::holds_alternative<EndBySignal>(end)) marker->keep();
  return end;
}

ProcessEnd run_from_command_line(std::span<const std::string> arguments,
                                 std::span<const TestCase* const> cases, const EngineSeams& seams,
                                 const ErrorOutput& errors, const SuiteHooks& hooks) {
  return run_with_settings(read_settings(arguments, seams.env), cases, seams, errors, hooks);
}

namespace {

// A closed standard output must surface as a write error of the run, not kill the process. The
// signal is caught by a handler that does nothing rather than ignored, so that what cases start
// gets its default action back, as it would anywhere.
void ignore_broken_pipes() {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace

const void* current_run_context() noexcept { return run_context_of_this_thread(); }

int test_main(int argc, char** argv, std::span<const TestCase* const> registry,
              const SuiteHooks& hooks) {
  hold_standard_descriptors();
  set_report_name("main");
  arm_overflow_detection();
  install_fault_handler();
  install_cleanup_on_terminate();
  install_capture_routing();
  ignore_broken_pipes();
  const EngineSeams seams = process_seams(junit_top_level_class(hooks, argc, argv));
  const std::vector<std::string> arguments(argv, argv + argc);
  const SettingsRead read = read_settings(arguments, seams.env);
  // Before any failure report, a refused setting's included, and before any case thread starts.
  configure_failure_reports(read.settings.backtrace);
  const EarlyExitGuard early_exit;
  ProcessEnd end;
  try {
    end = run_with_settings(read, registry, seams, tell_standard_error, hooks);
  } catch (const FailureStop&) {
    // Its report, naming this thread "main", is already written; case threads may be running.
    end = ExitAbandoningThreads{kFailureStatus};
  } catch (...) {
    write_failure_report(current_exception_message(), SourceLocation::current());
    end = ExitAbandoningThreads{kFailureStatus};
  }
  // An end that skips exit's own flush of the C streams flushes them first.
  if (!std::holds_alternative<ExitNormally>(end)) std::fflush(nullptr);
  return end_process(end);
}

}  // namespace runner
