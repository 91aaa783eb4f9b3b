#pragma once

// What stops a transcript's case short of comparing or writing: runs whose output cannot stand
// for what the commands did (cut at the limit, markers tampered with, a shell ended early,
// commands a signal ended, a time limit passed). Each says where in the file, and none lets the
// file be written.

#include <span>
#include <string>
#include <string_view>

#include "runner/core/source_location.hpp"
#include "suite/golden_files/check_texts.hpp"
#include "suite/tool_runs/tool_run.hpp"
#include "suite/transcripts/marked_script.hpp"
#include "suite/transcripts/placeholders.hpp"
#include "suite/transcripts/transcript.hpp"
#include "suite/transcripts/transcript_comparison.hpp"
#include "suite/transcripts/transcript_discovery.hpp"

namespace suite {

/// Line `line` of the transcript `file`, as failures point at it.
runner::SourceLocation at_line(const TranscriptFile& file, std::size_t line);

/// Stops the case when the output passed the output limit, before anything is compared: what
/// the commands printed in full is unknown, so it neither matches nor is written, and the run
/// was stopped there.
void refuse_cut_output(const TranscriptFile& file, const Transcript& transcript,
                       const ToolOutput& output, std::span<const std::string> tokens);

/// Stops the case when something the commands ran took the shell's marker tokens or printed a
/// marker twice: how each command ended cannot be read from such output.
void refuse_tampered_markers(const TranscriptFile& file, const ToolOutput& output,
                             std::span<const std::string> tokens);

/// Stops a case whose shell ran out of time at the command that was running, with what that
/// command printed until then.
[[noreturn]] void fail_timed_out(const TranscriptFile& file, const Transcript& transcript,
                                 const TimedOutRun& timed_out, std::span<const std::string> tokens,
                                 const Placeholders& placeholders);

/// Stops the case when the shell ended before every command ran: the commands after it have no
/// output to stand for them, so a rewrite would erase what the file expects of them. Nothing is
/// written under any `TARV_GOLDEN`; the diff shows what happened.
void refuse_early_end(const TranscriptFile& file, const TranscriptComparison& comparison);

/// Stops the case when a command ended with a status past 128, as bash gives a command a signal
/// ended: whatever it printed, and what bash said of it (with a process id that differs on every
/// run), says nothing of what the tool does, so it is never offered or written. A transcript
/// that means it says so with its own `[N]` line, and then matches. What `explain` shows is
/// printed with the line that says so, and the case stops with its message.
void refuse_killed_commands(const Transcript& transcript, std::span<const CommandRun> runs,
                            const TranscriptFile& file, const Explain& explain);

}  // namespace suite
