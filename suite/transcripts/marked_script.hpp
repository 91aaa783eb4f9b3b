#pragma once

// A transcript's commands run as one bash script, in one shell, so that what a command leaves
// behind (variables, the current directory, functions) is there for the next one. After each
// command the script prints a marker line with the command's index and exit status; the
// combined output (standard output and error in one stream) is split back at the markers.
//
// The script is meant for `bash -c <script> <file name>`, with standard output and error on
// one pipe and standard input not the script (commands may read it): bash's own messages then
// name the transcript file and the line in it, as in "list.t: line 12: nosuch: command not
// found". Each command runs under `eval` on the line of the script that matches its line in the
// file, so a syntax error in one command fails that command (status 2) and not the commands
// after it. A command that ends the shell (`exit`, `set -e` and a failure, a signal) or sends
// standard output elsewhere for good (`exec >file`) leaves the markers from its own on missing.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "suite/transcripts/transcript.hpp"

namespace suite {

/// True when `salt` can mark a run's output: 8 to 64 ASCII letters and digits. It must be drawn
/// at random for each run, so that no command can print a marker line by chance or on purpose.
bool is_valid_marker_salt(std::string_view salt);

/// The bash script that runs `transcript`'s commands in order and marks the end of each with
/// `salt` (which must be valid). Each command's first line is on the script line of its "$ "
/// line in the file.
std::string marked_script(const Transcript& transcript, std::string_view salt);

/// How a command's run ended, as its marker tells.
enum class CommandEnd {
  Finished,    ///< its marker came, with its status
  Unfinished,  ///< it started but its marker never came: the shell ended or the output was cut
  NotRun,      ///< an earlier command did not finish
};

/// What one command printed and how it ended.
struct CommandRun {
  std::vector<std::string> lines;  ///< its output lines, without line feeds
  bool no_eol = false;             ///< the last line had no line feed
  CommandEnd end = CommandEnd::NotRun;
  int status = 0;  ///< its exit status, when `end` is `Finished`

  friend bool operator==(const CommandRun&, const CommandRun&) = default;
};

/// Splits the combined output of `marked_script` over `command_count` commands at the markers
/// of `salt`. An unfinished command gets everything printed after the last marker; output after
/// the last command's marker (an exit trap, a late background job) counts as that command's.
std::vector<CommandRun> split_marked_output(std::string_view combined, std::string_view salt,
                                            std::size_t command_count);

}  // namespace suite
