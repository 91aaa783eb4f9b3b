#pragma once

// A transcript's commands run as one bash script, in one shell, so that what a command leaves
// behind (variables, the current directory, functions) is there for the next one. After each
// command the script prints a marker line with a token and the command's exit status; the
// combined output (standard output and error in one stream) is split back at the markers.
//
// The tokens, one per command and drawn at random for each run, are never in the script: the
// shell reads each from descriptor `kMarkerTokenFd` only once its command has ended, and that
// descriptor is closed while the commands run. What a command or the tool prints, even after
// reading the script, the shell's variables or /proc, cannot end a command early or give it
// another status. A process that takes the tokens out of the shell's own descriptor leaves the
// shell without them, or makes a marker appear twice; either is seen (`markers_tampered_with`).
//
// The script is meant to be sourced under the transcript's own file name (`. list.t`), with
// standard output and error on one pipe and standard input not the script (commands may read
// it): bash's own messages then name the transcript file and the line in it, as in "list.t:
// line 12: nosuch: command not found". Each command runs under `eval` on the line of the script
// that matches its line in the file, so a syntax error in one command fails that command
// (status 2) and not the commands after it. A command that ends the shell (`exit`, `set -e` and
// a failure, a signal) or sends standard output elsewhere for good (`exec >file`) leaves the
// markers from its own on missing; the script ends with the last command's status, so a last
// command that ends the shell still tells its status.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "suite/transcripts/transcript.hpp"

namespace suite {

/// The descriptor the script reads its commands' tokens from, one line each, in order.
inline constexpr int kMarkerTokenFd = 3;

/// `count` tokens drawn at random, each of letters and digits and unlike the others.
std::vector<std::string> draw_marker_tokens(std::size_t count);

/// What the script reads on `kMarkerTokenFd`: each token on a line of its own.
std::string marker_token_feed(std::span<const std::string> tokens);

/// The bash script that runs `transcript`'s commands in order and marks the end of each with
/// its token. Each command's first line is on the script line of its "$ " line in the file, so
/// what goes before the script must hold no line feed.
std::string marked_script(const Transcript& transcript);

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

/// Splits the combined output of `marked_script` over its commands at the markers of `tokens`,
/// one per command. An unfinished command gets everything printed after the last marker; output
/// after the last command's marker (an exit trap, a late background job) counts as that
/// command's.
std::vector<CommandRun> split_marked_output(std::string_view combined,
                                            std::span<const std::string> tokens);

/// How many commands, from the first on, the output marks as finished; unlike splitting it, this
/// copies nothing of the output.
std::size_t finished_commands(std::string_view combined, std::span<const std::string> tokens);

/// True when the output shows that the markers cannot be trusted: a marker whose token the
/// shell could not read, because something took the tokens before it, or a token marked twice.
bool markers_tampered_with(std::string_view combined, std::span<const std::string> tokens);

/// Takes the shell's exit status, when it exited by itself, as the status of a last command
/// whose marker never came: the script ends with that command's status, so a last command that
/// ends the shell (`exit 3`) finished with it.
void take_shell_status(std::vector<CommandRun>& runs, int exit_status);

}  // namespace suite
