/*
 * Runs a transcript file as a test case. The file is parsed, its commands are put into one marked
 * script behind a prelude, and bash runs that script in an isolated home with a fixed environment.
 * The marker tokens fed to the shell are used again to split its output into one run per command,
 * which is then compared with the file. Refusals of runs that cannot be judged come before the
 * mismatch is settled, since settling may rewrite the file. TranscriptCases wraps the discovered
 * files as cases for the runner and owns what those cases refer to.
 */
#include "suite/transcripts/transcript_case.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "runner/containment/containment_ledger.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/quoting.hpp"
#include "runner/core/signal_name.hpp"
#include "runner/core/source_location.hpp"
#include "runner/execution/failure.hpp"
#include "suite/golden_files/check_texts.hpp"
#include "suite/golden_files/golden_dir.hpp"
#include "suite/golden_files/golden_read.hpp"
#include "suite/golden_files/run_verdicts.hpp"
#include "suite/homes/isolated_home.hpp"
#include "suite/settings/project_paths.hpp"
#include "suite/settings/suite_settings.hpp"
#include "suite/tool_runs/quoted_output.hpp"
#include "suite/tool_runs/tool_run.hpp"
#include "suite/transcripts/marked_script.hpp"
#include "suite/transcripts/placeholders.hpp"
#include "suite/transcripts/script_file.hpp"
#include "suite/transcripts/transcript.hpp"
#include "suite/transcripts/transcript_comparison.hpp"
#include "suite/transcripts/transcript_refusals.hpp"

namespace suite {
namespace {

std::string read_transcript_file(const TranscriptFile& file, runner::SourceLocation where) {
  std::string bytes;
  std::string failure;
  if (!read_golden_bytes(file.path, "cannot read " + file.shown_path, bytes, failure)) {
    runner::fail(failure, where);
  }
  return bytes;
}

/// The line reports point at: the first command that differed, else the first command.
std::uint32_t reported_line(const Transcript& transcript, const TranscriptComparison& comparison) {
  if (comparison.first_difference_line) {
    return static_cast<std::uint32_t>(*comparison.first_difference_line);
  }
  const std::vector<const TranscriptCommand*> commands = transcript.commands();
  return commands.empty() ? 1 : static_cast<std::uint32_t>(commands.front()->line);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> transcript_environment(
    const std::filesystem::path& home, const std::filesystem::path& tool) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"TZ", "UTC"},     {"TERM", "dumb"},
      {"COLUMNS", "80"},   {"LINES", "24"},       {"NO_COLOR", "1"},
  };
  // Added after the fixed variables and before the passed ones, so the loop below can replace
  // entries of either group.
  const ToolCommand tool_run = tool_command_for(home, tool);
  env.insert(env.end(), tool_run.env.begin(), tool_run.env.end());
  for (const std::string& entry : suite_settings().transcript_passed) {
    // Cut at the first equals sign, so "A=b=c" is the variable A with the value "b=c".
    const std::size_t equals = entry.find('=');
    const std::string name = entry.substr(0, equals);
    // Removing the name before appending keeps it from occurring twice: a passed "TERM=xterm"
    // takes the place of "dumb" instead of standing beside it.
    std::erase_if(env, [&name](const auto& variable) { return variable.first == name; });
    env.emplace_back(name, entry.substr(equals + 1));
  }
  return env;
}

std::string transcript_prelude(const std::filesystem::path& home,
                               const std::filesystem::path& tool) {
  // There is no line feed after the prelude, so the script that follows begins on the same line.
  // The streams are merged first, which puts error messages in order among the output and lets the
  // caller split standard output alone. A failed cd ends the shell before a command can run in the
  // wrong directory. OLDPWD is unset after the cd because cd sets it. Both paths are quoted for
  // the shell, and "$@" hands the arguments on unsplit.
  return "exec 2>&1; umask 022; builtin cd -- " + shell_quote(home.native()) +
         " || builtin exit 1; builtin unset OLDPWD; tarv() { " + shell_quote(path_text(tool)) +
         " \"$@\"; }; export -f tarv; ";
}

ToolCommand transcript_command(const std::filesystem::path& home, const std::filesystem::path& tool,
                               const std::filesystem::path& script_dir,
                               const std::string& script_name, std::string token_feed) {
  // Run by its bare name from its own directory, so that bash's messages name the transcript's
  // file and its line, inside functions too.
  ToolCommand command{"bash", true, {"--", script_name}, {}};
  // This is where bash finds the script by its bare name; the prelude then changes to the home
  // before the commands run.
  command.working_directory = script_dir;
  command.env = transcript_environment(home, tool);
  command.inherit_environment = false;
  command.feed_fd = kMarkerTokenFd;
  command.feed = std::move(token_feed);
  command.stop_at_output_limit = true;
  return command;
}

namespace {

/// The script file of `transcript`'s run, its first line the prelude; the case stops with the
/// suite's unexpected error when it cannot be written.
std::unique_ptr<ScriptFile> write_script(const TranscriptFile& file, const std::string& script,
                                         runner::SourceLocation where) {
  try {
    // The lease is asked for before anything is written, so a run that is already ending does not
    // get a new script file.
    std::optional<runner::ContainmentLedger::Lease> lease =
        runner::containment_ledger().admit_cleanup();
    if (!lease) runner::fail(std::string(kUnexpectedError) + ": the run is ending", where);
    // Named after the transcript itself, because bash puts the script's name into its messages,
    // and those are part of the compared output.
    return std::make_unique<ScriptFile>(suite_settings().temp_dir, file.path.filename().string(),
                                        script, *lease);
  } catch (const runner::IoError& error) {
    runner::fail(std::string(kUnexpectedError) + ": " + error.plain(), where);
  }
}

}  // namespace

void run_transcript_case(const TranscriptFile& file, const GoldenDir& golden) {
  // Used for failures that belong to no particular line, such as an unreadable file or a shell
  // that does not start.
  const runner::SourceLocation at_start{file.shown_path.c_str(), 1, 1};
  const std::string text = read_transcript_file(file, at_start);
  std::variant<Transcript, TranscriptError> parsed = parse_transcript(text, file.shown_path);
  if (const auto* error = std::get_if<TranscriptError>(&parsed)) {
    runner::fail(error->text(), at_line(file, error->line));
  }
  const Transcript& transcript = std::get<Transcript>(parsed);
  const IsolatedHome home = make_isolated_home(at_start);
  const std::filesystem::path tool = tool_path();
  const Placeholders placeholders(home.path(), tool);
  // One token for each command, drawn before the run. The same list goes to the shell and to the
  // functions that check and split the output, so it must not change in between.
  const std::vector<std::string> tokens = draw_marker_tokens(transcript.commands().size());
  const std::unique_ptr<ScriptFile> script = write_script(
      file, transcript_prelude(home.path(), tool) + marked_script(transcript), at_start);
  RunResult result =
      run(transcript_command(home.path(), tool, script->directory(), file.path.filename().string(),
                             marker_token_feed(tokens)));
  // A timeout arrives as a launch error, so it is picked out before require_launched consumes the
  // result; its report can then use the tokens and the transcript.
  if (const auto* error = std::get_if<LaunchError>(&result); error && error->timed_out) {
    fail_timed_out(file, transcript, *error->timed_out, tokens, placeholders);
  }
  const ToolOutput output =
      require_launched(std::move(result), "cannot run " + file.shown_path, at_start);
  // Both checks come before the split, which relies on complete output and intact markers to
  // assign lines to commands.
  refuse_cut_output(file, transcript, output, tokens);
  refuse_tampered_markers(file, output, tokens);

  std::vector<CommandRun> runs = split_marked_output(output.stdout_bytes, tokens);
  // The exit status can be read from the wait status only if the shell exited; a shell ended by a
  // signal has none.
  if (WIFEXITED(output.wait_status)) take_shell_status(runs, WEXITSTATUS(output.wait_status));
  for (CommandRun& command : runs) {
    // Done before the comparison, so that the diff and a rewritten file hold the placeholders and
    // not the paths of this run.
    for (std::string& line : command.lines) line = placeholders.replace_in(line);
  }
  const TranscriptComparison comparison = compare_transcript(transcript, runs, file.shown_path);
  const runner::SourceLocation where = at_line(file, reported_line(transcript, comparison));
  const auto explain = [&] {
    // On standard error, as the failure report that it explains, when nothing captures them.
    return FailureExplanation{
        comparison.diff, "what the commands of " + file.shown_path + " did differs from the file"};
  };
  // Asked before the match is looked at: equal text does not pass a case whose run is refused here
  // or as an early end.
  refuse_unfinished_run(output, where, explain);
  refuse_early_end(file, comparison);
  if (comparison.matches) {
    drop_pending(file.path);
    return;
  }
  // Comes before settle_mismatch, which may overwrite the file, so a run refused here is not
  // recorded as the new expectation.
  refuse_killed_commands(transcript, runs, file, explain);
  golden.settle_mismatch(file.path, comparison.actual_text, where, explain);
}

// The files are copied because the entries below hold references to them. files_ does not change
// after this, and appending to a deque leaves its elements where they are, so those references and
// the runner's pointers into cases_ stay good. The deleted copy operations keep the object from
// being duplicated with references into the old one.
TranscriptCases::TranscriptCases(const TranscriptDiscovery& found)
    : files_(found.files.begin(), found.files.end()) {
  for (const TranscriptFile& file : files_) {
    runner::CaseDescriptor descriptor;
    descriptor.name = file.case_name;
    descriptor.source_path = file.shown_path;
    descriptor.start_line = 1;
    descriptor.start_col = 1;
    descriptor.end_line = 1;
    descriptor.end_col = 1;
    descriptor.kind = runner::CaseKind::Integration;
    cases_.push_back(runner::TestCase{std::move(descriptor),
                                      runner::TestEntry([&file]() -> std::optional<std::string> {
                                        // A failure leaves through runner::fail inside the call,
                                        // so reaching the return means that the case has nothing
                                        // to report.
                                        run_transcript_case(file);
                                        return std::nullopt;
                                      })});
  }
  if (found.unlisted) {
    runner::CaseDescriptor descriptor;
    descriptor.name = "golden_transcripts";
    descriptor.kind = runner::CaseKind::Integration;
    cases_.push_back(
        runner::TestCase{std::move(descriptor),
                         runner::TestEntry([why = *found.unlisted]() -> std::optional<std::string> {
                           return why;
                         })});
  }
}

}  // namespace suite
