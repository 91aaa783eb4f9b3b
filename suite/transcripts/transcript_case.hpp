#pragma once

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/core/case_descriptor.hpp"
#include "suite/golden_files/golden_dir.hpp"
#include "suite/tool_runs/tool_command.hpp"
#include "suite/transcripts/transcript_discovery.hpp"

namespace suite {

/// The environment a transcript's shell gets in place of the suite's, so that a case reads
/// the same on every machine: a fixed locale (C.UTF-8), time zone (UTC), terminal (`TERM=dumb`,
/// 80 columns by 24 lines) and colour off (`NO_COLOR=1`); the five variables the tool gets in
/// every case (`HOME`, `USERPROFILE`, `FYR_HOME`, `TARV`, `LIVE`); then `PATH` and the
/// variables `TARV_PASS_ENV` names, as the suite was started with them, which win over the
/// fixed ones.
std::vector<std::pair<std::string, std::string>> transcript_environment(
    const std::filesystem::path& home, const std::filesystem::path& tool);

/// What a transcript's script starts with, on its first line: both output streams on one,
/// umask 022, the current directory the home (and no previous one), and `tarv` a function exported
/// to every bash below it that runs the tool under test.
std::string transcript_prelude(const std::filesystem::path& home,
                               const std::filesystem::path& tool);

/// The run by bash of the script file `script_name` in `script_dir` (the prelude, then a marked
/// transcript script), with `token_feed` on the marker descriptor. `script_name` is the name bash's
/// own messages give the script. The run is stopped as soon as its output passes the limit.
ToolCommand transcript_command(const std::filesystem::path& home, const std::filesystem::path& tool,
                               const std::filesystem::path& script_dir,
                               const std::string& script_name, std::string token_feed);

/// Runs the transcript `file` as a golden case: its commands by one bash in an isolated home,
/// their output held against the file. A file that cannot be read or parsed stops the case with
/// its line; a mismatch prints the diff of the file against what happened and stops the case at
/// the first command that differed, unless `TARV_GOLDEN=overwrite` rewrites the file. What is
/// written is told to `golden`'s log.
void run_transcript_case(const TranscriptFile& file, const GoldenDir& golden = golden_dir());

/// The transcript cases of one start, kept for the whole process: the runner holds pointers to
/// them. When the golden directory could not be listed, one case stands for the transcripts and
/// fails with why.
class TranscriptCases {
 public:
  explicit TranscriptCases(const TranscriptDiscovery& found);
  TranscriptCases(const TranscriptCases&) = delete;
  TranscriptCases& operator=(const TranscriptCases&) = delete;

  const std::deque<runner::TestCase>& cases() const { return cases_; }

 private:
  std::deque<TranscriptFile> files_;
  std::deque<runner::TestCase> cases_;
};

}  // namespace suite
