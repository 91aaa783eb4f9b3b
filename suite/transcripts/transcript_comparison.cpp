#include "suite/transcripts/transcript_comparison.hpp"

#include <cassert>
#include <utility>

#include "runner/core/text.hpp"
#include "suite/golden_files/line_diff.hpp"
#include "suite/transcripts/escaped_line.hpp"
#include "suite/transcripts/line_match.hpp"

namespace suite {
namespace {

/// True when the expected line at `index` holds against the actual line there, the line feed
/// of the output's last line included.
bool line_holds(const ExpectedLine& expected, const CommandRun& run, std::size_t index) {
  const bool last = index + 1 == run.lines.size();
  return match_line(expected, run.lines[index]).matches && expected.no_eol == (last && run.no_eol);
}

bool command_holds(const TranscriptCommand& command, const CommandRun& run) {
  if (run.end != CommandEnd::Finished || run.status != command.expected_status()) return false;
  if (command.expected.size() != run.lines.size()) return false;
  for (std::size_t index = 0; index < run.lines.size(); ++index) {
    if (!line_holds(command.expected[index], run, index)) return false;
  }
  return true;
}

/// The actual line at `index` as an expected line that holds against it.
ExpectedLine written_line(const CommandRun& run, std::size_t index) {
  const std::string& actual = run.lines[index];
  const bool escaped = needs_escaped_line(actual);
  return ExpectedLine{0, escaped ? encode_escaped_line(actual) : actual,
                      escaped ? ExpectedKind::Escaped : ExpectedKind::Literal,
                      index + 1 == run.lines.size() && run.no_eol};
}

/// `command` with its expected lines and status rewritten to what `run` did.
TranscriptCommand rewritten(const TranscriptCommand& command, const CommandRun& run) {
  TranscriptCommand actual = command;
  actual.expected.clear();
  for (std::size_t index = 0; index < run.lines.size(); ++index) {
    if (index < command.expected.size()) {
      // A pattern that still fits its line is kept, its "(no-eol)" set by what happened.
      ExpectedLine kept = command.expected[index];
      kept.no_eol = index + 1 == run.lines.size() && run.no_eol;
      if (line_holds(kept, run, index)) {
        actual.expected.push_back(std::move(kept));
        continue;
      }
    }
    actual.expected.push_back(written_line(run, index));
  }
  const bool status_holds =
      run.end == CommandEnd::Finished && command.status && command.status->status == run.status;
  if (!status_holds) {
    actual.status.reset();
    if (run.end == CommandEnd::Finished && run.status != 0)
      actual.status = StatusLine{0, run.status};
  }
  return actual;
}

/// What the diff cannot show of a command whose marker never came, and of those after it.
std::string unfinished_note(std::string_view file_name, const TranscriptCommand& command,
                            std::size_t not_run) {
  std::string note = std::string(file_name) + ":" + std::to_string(command.line) +
                     ": the command did not finish: the shell ended or its output was cut while "
                     "it ran";
  if (not_run > 0) note += "; " + runner::count_text(not_run, "command") + " after it did not run";
  return note;
}

}  // namespace

TranscriptComparison compare_transcript(const Transcript& transcript,
                                        std::span<const CommandRun> runs,
                                        std::string_view file_name) {
  TranscriptComparison comparison;
  comparison.matches = true;
  Transcript actual = transcript;
  std::size_t index = 0;
  for (TranscriptBlock& block : actual.blocks) {
    auto* command = std::get_if<TranscriptCommand>(&block);
    if (command == nullptr) continue;
    assert(index < runs.size() && "one run per command");
    const CommandRun& run = runs[index++];
    if (command_holds(*command, run)) continue;
    if (comparison.matches) comparison.first_difference_line = command->line;
    comparison.matches = false;
    if (run.end == CommandEnd::Unfinished) {
      comparison.notes.push_back(unfinished_note(file_name, *command, runs.size() - index));
    }
    *command = rewritten(*command, run);
  }
  assert(index == runs.size() && "one run per command");
  comparison.actual_text = render_transcript(actual);
  comparison.diff = unified_diff(render_transcript(transcript), comparison.actual_text, file_name,
                                 std::string(file_name) + " (actual)");
  return comparison;
}

}  // namespace suite
