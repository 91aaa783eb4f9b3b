#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "suite/transcripts/marked_script.hpp"
#include "suite/transcripts/transcript.hpp"

namespace suite {

/// A transcript held against what its commands did.
struct TranscriptComparison {
  /// Every command printed what its expected lines ask for and ended with its status.
  bool matches = false;
  /// The line of the first command whose output or status differed.
  std::optional<std::size_t> first_difference_line;
  /// The transcript as the run would have it written: expected lines and statuses replaced by
  /// what happened, prose and commands untouched. Equal to the file when `matches`.
  std::string actual_text;
  /// The unified diff of the file against `actual_text`; empty when they are equal.
  std::string diff;
  /// "<file>:<line>: ..." for what the diff cannot show: commands whose marker never came.
  std::vector<std::string> notes;
};

/// Holds `transcript` (read from `file_name`) against `runs`, one per command in file order,
/// whose lines already carry the placeholders. An expected line that still matches the line it
/// stands against is kept as written, so that "(re)", "(glob)" and "(esc)" lines survive an
/// update; lines are paired by their place in the command's output. Other actual lines are
/// written literally, or with "(esc)" where they need it, the last one with "(no-eol)" when it
/// had no line feed; a status line is written when the status is not 0, or kept as written when
/// it still holds.
TranscriptComparison compare_transcript(const Transcript& transcript,
                                        std::span<const CommandRun> runs,
                                        std::string_view file_name);

}  // namespace suite
