#include "suite/transcripts/transcript_case.hpp"

#include <csignal>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "runner/core/signal_name.hpp"
#include "runner/core/source_location.hpp"
#include "runner/core/text.hpp"
#include "runner/execution/failure.hpp"
#include "suite/entry/project_paths.hpp"
#include "suite/entry/suite_settings.hpp"
#include "suite/golden_files/golden_checks.hpp"
#include "suite/homes/isolated_home.hpp"
#include "suite/tool_runs/tool_run.hpp"
#include "suite/transcripts/marked_script.hpp"
#include "suite/transcripts/placeholders.hpp"
#include "suite/transcripts/transcript.hpp"
#include "suite/transcripts/transcript_comparison.hpp"

namespace suite {
namespace {

/// A marker salt no command can know in advance.
std::string random_salt() {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device source;
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string salt;
  for (int i = 0; i < 24; ++i) salt += kAlphabet[pick(source)];
  return salt;
}

std::string read_transcript_file(const TranscriptFile& file, runner::SourceLocation where) {
  std::string bytes;
  std::string error;
  if (!read_golden_bytes(file.path, bytes, error)) {
    runner::fail("cannot read " + file.shown_path + ": " + error, where);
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

/// Stops the case when the output was cut at the output limit: what the commands printed in
/// full is unknown, so it neither matches nor is written.
void refuse_cut_output(const ToolOutput& output, runner::SourceLocation where,
                       const std::function<std::string()>& explain) {
  if (output.stdout_dropped == 0 && output.stderr_dropped == 0) return;
  runner::fail(explain() + cut_output_note(output.stdout_bytes.size(),
                                           output.stdout_dropped + output.stderr_dropped),
               where);
}

/// A status past 128 is what bash gives a command that a signal ended: whatever it printed,
/// and what bash said of it (with a process id that differs on every run), says nothing of what
/// the tool does, so it is never offered as the transcript or written. A transcript that means
/// it says so with its own `[N]` line, and then matches.
void refuse_killed_commands(const Transcript& transcript, std::span<const CommandRun> runs,
                            const TranscriptFile& file,
                            const std::function<std::string()>& explain) {
  const std::vector<const TranscriptCommand*> commands = transcript.commands();
  for (std::size_t i = 0; i < runs.size() && i < commands.size(); ++i) {
    const int signal = runs[i].status - 128;
    if (runs[i].end != CommandEnd::Finished || signal < 1 || signal > SIGRTMAX) continue;
    const std::string failure = explain();
    std::cerr << file.shown_path << ":" << commands[i]->line << ": the command ended with status "
              << runs[i].status << ", as one ended by " << runner::signal_name(signal)
              << " does: a run that did not finish by itself is never accepted\n";
    runner::fail(failure,
                 {file.shown_path.c_str(), static_cast<std::uint32_t>(commands[i]->line), 1});
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> transcript_environment(
    const std::filesystem::path& home, const std::filesystem::path& tool) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"TZ", "UTC"},     {"TERM", "dumb"},
      {"COLUMNS", "80"},   {"LINES", "24"},       {"NO_COLOR", "1"},
  };
  const ToolCommand tool_run = tool_command_for(home, tool);
  env.insert(env.end(), tool_run.env.begin(), tool_run.env.end());
  for (const std::string& entry : suite_settings().transcript_passed) {
    const std::size_t equals = entry.find('=');
    const std::string name = entry.substr(0, equals);
    std::erase_if(env, [&name](const auto& variable) { return variable.first == name; });
    env.emplace_back(name, entry.substr(equals + 1));
  }
  return env;
}

ToolCommand transcript_command(const std::filesystem::path& home, const std::filesystem::path& tool,
                               const std::string& script, const std::string& script_name) {
  // All on the script's first line, so that each command keeps the line it has in the file.
  const std::string prelude = "exec 2>&1; umask 022; cd -- " + shell_quote(home.native()) +
                              " || exit 1; tarv() { " + shell_quote(path_text(tool)) +
                              " \"$@\"; }; export -f tarv; ";
  ToolCommand command{"bash", true, {"-c", prelude + script, script_name}, {}};
  command.env = transcript_environment(home, tool);
  command.inherit_environment = false;
  return command;
}

void run_transcript_case(const TranscriptFile& file, const GoldenDir& golden) {
  const runner::SourceLocation at_start{file.shown_path.c_str(), 1, 1};
  const std::string text = read_transcript_file(file, at_start);
  std::variant<Transcript, TranscriptError> parsed = parse_transcript(text, file.shown_path);
  if (const auto* error = std::get_if<TranscriptError>(&parsed)) {
    runner::fail(error->text(),
                 {file.shown_path.c_str(), static_cast<std::uint32_t>(error->line), 1});
  }
  const Transcript& transcript = std::get<Transcript>(parsed);
  const IsolatedHome home = make_isolated_home(at_start);
  const std::filesystem::path tool = tool_path();
  const std::string salt = random_salt();
  const std::string script_name = file.path.filename().string();
  const ToolOutput output = require_launched(
      run(transcript_command(home.path(), tool, marked_script(transcript, salt), script_name)),
      "cannot run " + file.shown_path, at_start);

  std::vector<CommandRun> runs =
      split_marked_output(output.stdout_bytes, salt, transcript.commands().size());
  const Placeholders placeholders(home.path(), tool);
  for (CommandRun& command : runs) {
    for (std::string& line : command.lines) line = placeholders.replace_in(line);
  }
  const TranscriptComparison comparison = compare_transcript(transcript, runs, file.shown_path);
  const runner::SourceLocation where{file.shown_path.c_str(), reported_line(transcript, comparison),
                                     1};
  const auto explain = [&] {
    // On standard error, as the failure report that it explains, when nothing captures them.
    std::cerr << comparison.diff;
    for (const std::string& note : comparison.notes) std::cerr << note << "\n";
    return "what the commands of " + file.shown_path + " did differs from the file";
  };
  refuse_unfinished_run(output, where, explain);
  refuse_cut_output(output, where, explain);
  if (comparison.matches) {
    drop_pending(file.path);
    return;
  }
  refuse_killed_commands(transcript, runs, file, explain);
  golden.settle_mismatch(file.path, comparison.actual_text, where, explain);
}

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
