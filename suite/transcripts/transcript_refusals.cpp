/*
 * Ends a transcript's case through runner::fail, which does not return, when its run cannot stand
 * for what the commands did; otherwise the refuse functions return and the caller goes on. The
 * checks for dropped bytes and tampered markers need only the raw output and the tokens, so they
 * can run before anything is split or compared. The others work on split runs or on a finished
 * comparison. Runs and commands are matched by index, which is how a failure finds its line.
 */
#include "suite/transcripts/transcript_refusals.hpp"

#include <algorithm>
#include <csignal>
#include <iostream>

#include "runner/core/signal_name.hpp"
#include "runner/execution/failure.hpp"
#include "suite/tool_runs/quoted_output.hpp"

namespace suite {
namespace {

/// The line of command `index`, or of the last command when every one finished; 1 without any.
std::size_t command_line(const Transcript& transcript, std::size_t index) {
  const std::vector<const TranscriptCommand*> commands = transcript.commands();
  if (commands.empty()) return 1;
  // An index equal to the count means that every command finished, and is clamped: with 3
  // commands, index 3 gives the third one's line. The empty check above keeps size() - 1 from
  // wrapping.
  return commands[std::min(index, commands.size() - 1)]->line;
}

}  // namespace

runner::SourceLocation at_line(const TranscriptFile& file, std::size_t line) {
  return {file.shown_path.c_str(), static_cast<std::uint32_t>(line), 1};
}

void refuse_cut_output(const TranscriptFile& file, const Transcript& transcript,
                       const ToolOutput& output, std::span<const std::string> tokens) {
  // Bytes dropped from either stream stop the case, though the line is worked out from standard
  // output alone, where the markers are.
  if (output.stdout_dropped == 0 && output.stderr_dropped == 0) return;
  // The command that was running then: the first whose marker had not come.
  const std::size_t line = command_line(transcript, finished_commands(output.stdout_bytes, tokens));
  runner::fail(
      "the output of " + file.shown_path + " passed " + std::to_string(output.stdout_bytes.size()) +
          " bytes (TARV_TOOL_OUTPUT_LIMIT) while the command on line " + std::to_string(line) +
          " ran, and the run was stopped there: output cut short is never held against "
          "the file or written",
      at_line(file, line));
}

void refuse_tampered_markers(const TranscriptFile& file, const ToolOutput& output,
                             std::span<const std::string> tokens) {
  if (!markers_tampered_with(output.stdout_bytes, tokens)) return;
  runner::fail("something the commands of " + file.shown_path +
                   " ran took the shell's end-of-command tokens or printed a marker twice: how "
                   "each command ended cannot be trusted, so nothing is compared or written",
               at_line(file, 1));
}

[[noreturn]] void fail_timed_out(const TranscriptFile& file, const Transcript& transcript,
                                 const TimedOutRun& timed_out, std::span<const std::string> tokens,
                                 const Placeholders& placeholders) {
  const std::vector<CommandRun> runs = split_marked_output(timed_out.output.stdout_bytes, tokens);
  // The first run not marked Finished is the one the time limit caught. When there is none, the
  // index equals runs.size(): command_line falls back to the last command and nothing is shown as
  // printed.
  const auto unfinished = std::find_if(runs.begin(), runs.end(), [](const CommandRun& run) {
    return run.end != CommandEnd::Finished;
  });
  const std::size_t running = static_cast<std::size_t>(unfinished - runs.begin());
  const std::size_t line = command_line(transcript, running);
  std::string printed;
  if (running < runs.size()) {
    for (const std::string& text : runs[running].lines)
      printed += placeholders.replace_in(text) + "\n";
    // The loop ends each line with a line feed, so the last one is taken back when the command had
    // not written it. The empty check matters because pop_back needs a character to remove.
    if (runs[running].no_eol && !printed.empty()) printed.pop_back();
  }
  std::string message = "the command on line " + std::to_string(line) + " of " + file.shown_path +
                        " timed out after " + timed_out.limit +
                        " (TARV_TOOL_TIMEOUT) and was stopped";
  message += printed.empty() ? "\nit printed nothing until then"
                             : "\nwhat it printed until then:\n" + quoted_text(printed);
  if (timed_out.output.stdout_dropped > 0) message += "\n(more was written and not kept)";
  runner::fail(message, at_line(file, line));
}

void refuse_early_end(const TranscriptFile& file, const TranscriptComparison& comparison) {
  if (!comparison.early_end) return;
  const EarlyEnd& end = *comparison.early_end;
  // The diff and the explanation go out before fail, since nothing after that call runs.
  std::cerr << comparison.diff;
  std::cerr << file.shown_path << ":" << end.line
            << ": the shell ended, or its output went elsewhere, while this command ran: the "
               "commands from line "
            << end.next_line
            << " on did not run or were not seen, and a rewrite would erase their expectations, "
               "so nothing is written\n";
  runner::fail("the commands of " + file.shown_path + " from line " +
                   std::to_string(end.next_line) + " on did not run",
               at_line(file, end.line));
}

void refuse_killed_commands(const Transcript& transcript, std::span<const CommandRun> runs,
                            const TranscriptFile& file, const Explain& explain) {
  const std::vector<const TranscriptCommand*> commands = transcript.commands();
  for (std::size_t i = 0; i < runs.size() && i < commands.size(); ++i) {
    // Undoes the shell's 128 plus signal number: 139 gives 11 and is refused, 1 gives -127 and
    // passes, and 255 gives 127, which passes where SIGRTMAX is 64.
    const int signal = runs[i].status - 128;
    if (runs[i].end != CommandEnd::Finished || signal < 1 || signal > SIGRTMAX) continue;
    // Called only once such a command is found, so other runs show no explanation; the first one
    // found stops the case.
    const FailureExplanation explanation = explain();
    std::cerr << explanation.shown + file.shown_path + ":" + std::to_string(commands[i]->line) +
                     ": the command ended with status " + std::to_string(runs[i].status) +
                     ", as one ended by " + runner::signal_name(signal) +
                     " does: a run that did not finish by itself is never accepted\n";
    runner::fail(explanation.failure,
                 {file.shown_path.c_str(), static_cast<std::uint32_t>(commands[i]->line), 1});
  }
}

}  // namespace suite
