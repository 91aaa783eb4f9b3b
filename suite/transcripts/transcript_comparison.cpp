#include "suite/transcripts/transcript_comparison.hpp"

#include <cassert>
#include <utility>

#include "suite/golden_files/line_diff.hpp"
#include "suite/transcripts/escaped_line.hpp"
#include "suite/transcripts/line_alignment.hpp"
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

/// The actual line at `index` as an expected line that holds against it and reads back as
/// itself: literally where it can be, else escaped.
ExpectedLine written_line(const CommandRun& run, std::size_t index) {
  const std::string& actual = run.lines[index];
  const bool no_eol = index + 1 == run.lines.size() && run.no_eol;
  ExpectedLine literal{0, actual, ExpectedKind::Literal, no_eol};
  if (!needs_escaped_line(actual) && reads_back(literal)) return literal;
  ExpectedLine escaped{0, encode_escaped_line(actual), ExpectedKind::Escaped, no_eol};
  assert(reads_back(escaped) && "an escaped line reads back as itself");
  return escaped;
}

/// The expected line `kept`, which holds against the actual line at `index`, with its
/// "(no-eol)" set by what happened; the actual line written anew where the kept one would not
/// read back as itself so marked.
ExpectedLine kept_line(ExpectedLine kept, const CommandRun& run, std::size_t index) {
  kept.no_eol = index + 1 == run.lines.size() && run.no_eol;
  if (!kept.no_eol) kept.esc_before_no_eol = false;
  return reads_back(kept) ? kept : written_line(run, index);
}

/// `command` with its expected lines and status rewritten to what `run` did. Expected and
/// actual lines are paired as a diff aligns them, a line and a pattern it matches counting as
/// equal, so that a "(re)", "(glob)" or "(esc)" line is kept wherever its line still is, whatever
/// was added or removed around it.
TranscriptCommand rewritten(const TranscriptCommand& command, const CommandRun& run) {
  if (run.end == CommandEnd::NotRun) return command;
  TranscriptCommand actual = command;
  actual.expected.clear();
  const auto pairs = align_lines(
      command.expected.size(), run.lines.size(), [&](std::size_t expected, std::size_t line) {
        return match_line(command.expected[expected], run.lines[line]).matches;
      });
  auto pair = pairs.begin();
  for (std::size_t index = 0; index < run.lines.size(); ++index) {
    if (pair != pairs.end() && pair->second == index) {
      actual.expected.push_back(kept_line(command.expected[pair->first], run, index));
      ++pair;
    } else {
      actual.expected.push_back(written_line(run, index));
    }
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

/// Where the shell ended before every command ran: the first command whose marker never came,
/// and the first of those that never started.
std::optional<EarlyEnd> early_end(const Transcript& transcript, std::span<const CommandRun> runs) {
  const std::vector<const TranscriptCommand*> commands = transcript.commands();
  for (std::size_t index = 0; index + 1 < runs.size(); ++index) {
    if (runs[index].end != CommandEnd::Finished) {
      return EarlyEnd{commands[index]->line, commands[index + 1]->line};
    }
  }
  return std::nullopt;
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
    *command = rewritten(*command, run);
  }
  assert(index == runs.size() && "one run per command");
  comparison.early_end = early_end(transcript, runs);
  comparison.actual_text = render_transcript(actual);
  comparison.diff = unified_diff(render_transcript(transcript), comparison.actual_text, file_name,
                                 std::string(file_name) + " (actual)");
  return comparison;
}

}  // namespace suite
