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

/// Where a shell ended before the transcript's last command ran.
struct EarlyEnd {
  std::size_t line = 0;       ///< the command after which the shell ended (or stopped printing)
  std::size_t next_line = 0;  ///< the first command that did not run, or was not seen to

  friend bool operator==(const EarlyEnd&, const EarlyEnd&) = default;
};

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
  /// Set when a command other than the last did not finish: the commands after it have no
  /// output to stand for them, so `actual_text`, which keeps them as written, must never replace
  /// the file.
  std::optional<EarlyEnd> early_end;
};

/// Holds `transcript` (read from `file_name`) against `runs`, one per command in file order,
/// whose lines already carry the placeholders. An expected line that still matches the line it
/// stands against is kept as written, so that "(re)", "(glob)" and "(esc)" lines survive an
/// update; lines are paired as a diff aligns them, so insertions and removals around a pattern
/// line leave it in place. Other actual lines are written literally, or with "(esc)" where they
/// need it, the last one with "(no-eol)" when it had no line feed, so that the file reads back as
/// the same output; a status line is written when the status is not 0, or kept as written when
/// it still holds. Commands that did not run are kept as written.
TranscriptComparison compare_transcript(const Transcript& transcript,
                                        std::span<const CommandRun> runs,
                                        std::string_view file_name);

}  // namespace suite
