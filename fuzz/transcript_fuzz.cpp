// Any bytes must read as a transcript or be refused, quickly; a transcript must render back as
// the bytes it was read from, must pass against the runs its own expected lines describe, and
// whatever runs it is held against, the file the comparison writes for them must read back with
// the same prose and commands and pass against those same runs.
//
// Input layout: the transcript is every byte before the first kRunsMark; the bytes after it
// tell, command by command, how the runs the rewrite is made from differ from the runs the file
// describes (with none, they do not differ; a command with a "(re)" line whose text is not known
// here describes a run that printed nothing and ended with 0).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "suite/transcripts/escaped_line.hpp"
#include "suite/transcripts/marked_script.hpp"
#include "suite/transcripts/transcript.hpp"
#include "suite/transcripts/transcript_comparison.hpp"

namespace {

using suite::CommandEnd;
using suite::CommandRun;
using suite::ExpectedKind;
using suite::ExpectedLine;
using suite::Transcript;
using suite::TranscriptCommand;

constexpr std::string_view kFileName = "fuzz.t";
constexpr std::string_view kRunsMark("\0runs\0", 6);
constexpr std::size_t kMaxLinesChanged = 4;
constexpr std::size_t kMaxLineBytes = 48;
// Output lines that read as something else if written as they are: marks of commands,
// continuations and statuses, suffixes, and an escape that is plain text.
constexpr std::string_view kTrickyLines[] = {
    "$",
    ">",
    "$ x",
    "> y",
    "[3]",
    "[0]",
    "[256]",
    "x (re)",
    "y (glob)",
    "z (esc)",
    "w (no-eol)",
    "v (esc) (no-eol)",
    "u (no-eol) (esc)",
    "\\x01",
};

void require(bool holds) {
  if (!holds) std::abort();
}

struct Input {
  std::string_view transcript;
  std::string_view run_bytes;
};

Input split_input(std::string_view bytes) {
  const std::size_t mark = bytes.find(kRunsMark);
  if (mark == std::string_view::npos) return {bytes, {}};
  return {bytes.substr(0, mark), bytes.substr(mark + kRunsMark.size())};
}

std::optional<Transcript> parsed(std::string_view text) {
  auto result = suite::parse_transcript(text, kFileName);
  if (auto* transcript = std::get_if<Transcript>(&result)) return std::move(*transcript);
  return std::nullopt;
}

/// A text the "(glob)" pattern matches: "*" as nothing, "?" as one character, escapes taken.
std::string text_matched_by_glob(std::string_view pattern) {
  std::string text;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    const char c = pattern[at];
    if (c == '*') continue;
    if (c == '?') {
      text += 'q';
    } else if (c == '\\' && at + 1 < pattern.size() &&
               std::string_view("*?\\").find(pattern[at + 1]) != std::string_view::npos) {
      text += pattern[++at];
    } else {
      text += c;
    }
  }
  return text;
}

/// A "(re)" pattern with none of RE2's special characters matches its own text, and only then
/// is a text known here: building one for an arbitrary pattern is a regex engine's work.
std::optional<std::string> text_matched_by_regex(std::string_view pattern) {
  if (pattern.find_first_of("\\.+*?()|[]{}^$") != std::string_view::npos) return std::nullopt;
  return std::string(pattern);
}

std::optional<std::string> text_matched_by(const ExpectedLine& expected) {
  switch (expected.kind) {
    case ExpectedKind::Literal:
      return expected.text;
    case ExpectedKind::Regex:
      return text_matched_by_regex(expected.text);
    case ExpectedKind::Glob:
      return text_matched_by_glob(expected.text);
    case ExpectedKind::Escaped: {
      const auto decoded = suite::decode_escaped_line(expected.text);
      // The parser refuses an "(esc)" line that does not decode.
      require(std::holds_alternative<std::string>(decoded));
      return std::get<std::string>(decoded);
    }
  }
  std::abort();
}

/// The run `command`'s expected lines and status describe, when a text is known for each line.
std::optional<CommandRun> run_described_by(const TranscriptCommand& command) {
  CommandRun run{{}, false, CommandEnd::Finished, command.expected_status()};
  for (const ExpectedLine& expected : command.expected) {
    std::optional<std::string> text = text_matched_by(expected);
    if (!text) return std::nullopt;
    run.lines.push_back(std::move(*text));
    run.no_eol = expected.no_eol;
  }
  return run;
}

/// Per command, the run its lines describe, where one is known.
std::vector<std::optional<CommandRun>> described_runs(const Transcript& transcript) {
  std::vector<std::optional<CommandRun>> runs;
  for (const TranscriptCommand* command : transcript.commands()) {
    runs.push_back(run_described_by(*command));
  }
  return runs;
}

/// `transcript` without what a rewrite may change: expected lines, statuses and the line
/// numbers they shift.
Transcript without_outcomes(Transcript transcript) {
  for (suite::TranscriptBlock& block : transcript.blocks) {
    if (auto* command = std::get_if<TranscriptCommand>(&block)) {
      *command = TranscriptCommand{0, command->text, command->continuations, {}, {}};
    }
  }
  return transcript;
}

/// Output line `index` of a drawn run: the line the file's own run has there, any bytes, or a
/// line shaped like a mark.
std::string drawn_line(FuzzedDataProvider& bytes, const CommandRun& described, std::size_t index) {
  switch (bytes.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      if (index < described.lines.size()) return described.lines[index];
      [[fallthrough]];
    case 1:
      return bytes.ConsumeRandomLengthString(kMaxLineBytes);
    default:
      return std::string(bytes.PickValueInArray(kTrickyLines));
  }
}

/// A run drawn as changes to `described`, the run the command's own lines stand for: its status
/// changed bit by bit, its line feed flipped, lines added or dropped at the end, lines replaced.
/// Bytes that have run out change nothing, so that a mutation of one byte reaches a run that
/// differs from the file in one respect.
CommandRun drawn_run(FuzzedDataProvider& bytes, const CommandRun& described) {
  CommandRun run{{},
                 described.no_eol != bytes.ConsumeBool(),
                 CommandEnd::Finished,
                 described.status ^ bytes.ConsumeIntegral<std::uint8_t>()};
  // Even steps add lines, odd ones drop them.
  const auto step = bytes.ConsumeIntegralInRange<std::size_t>(0, 2 * kMaxLinesChanged);
  const std::size_t count =
      step % 2 == 0 ? described.lines.size() + step / 2
                    : described.lines.size() - std::min(described.lines.size(), step / 2 + 1);
  for (std::size_t index = 0; index < count; ++index) {
    run.lines.push_back(drawn_line(bytes, described, index));
  }
  if (run.lines.empty()) run.no_eol = false;
  return run;
}

/// Per command, a run drawn from `run_bytes` as changes to the one it describes, or to a run that
/// printed nothing and ended with 0 where that is not known.
std::vector<CommandRun> drawn_runs(std::string_view run_bytes,
                                   const std::vector<std::optional<CommandRun>>& described) {
  const CommandRun silent{{}, false, CommandEnd::Finished, 0};
  FuzzedDataProvider bytes(reinterpret_cast<const std::uint8_t*>(run_bytes.data()),
                           run_bytes.size());
  std::vector<CommandRun> runs;
  for (const auto& run : described) runs.push_back(drawn_run(bytes, run.value_or(silent)));
  return runs;
}

/// Rendering gives back exactly the bytes that were read.
void check_round_trip(const Transcript& transcript, std::string_view text) {
  require(suite::render_transcript(transcript) == text);
}

/// The file passes against the runs it describes, and the comparison writes it unchanged; not
/// checked where a run is not known.
void check_described_runs_pass(const Transcript& transcript, std::string_view text,
                               const std::vector<std::optional<CommandRun>>& described) {
  std::vector<CommandRun> runs;
  for (const std::optional<CommandRun>& run : described) {
    if (!run) return;
    runs.push_back(*run);
  }
  const suite::TranscriptComparison comparison =
      suite::compare_transcript(transcript, runs, kFileName);
  require(comparison.matches);
  require(comparison.actual_text == text);
}

/// The file written for `runs` reads back with the same prose and commands, and passes
/// against the same runs.
void check_rewrite_passes(const Transcript& transcript, const std::vector<CommandRun>& runs) {
  const std::string rewrite = suite::compare_transcript(transcript, runs, kFileName).actual_text;
  const std::optional<Transcript> reread = parsed(rewrite);
  require(reread.has_value());
  require(without_outcomes(*reread) == without_outcomes(transcript));
  require(suite::compare_transcript(*reread, runs, kFileName).matches);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input input = split_input(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::optional<Transcript> transcript = parsed(input.transcript);
  if (!transcript) return 0;
  check_round_trip(*transcript, input.transcript);
  const std::vector<std::optional<CommandRun>> described = described_runs(*transcript);
  check_described_runs_pass(*transcript, input.transcript, described);
  const std::vector<CommandRun> runs = drawn_runs(input.run_bytes, described);
  check_rewrite_passes(*transcript, runs);
  return 0;
}
