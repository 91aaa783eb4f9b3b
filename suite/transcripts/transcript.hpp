#pragma once

// A golden case written as a shell transcript: prose as it is, and commands each followed by
// the output they must print (standard output and error together) and, unless it is 0, the exit
// status they must end with.
//
// The kinds of line, side by side (not the output of one real command):
//
//   Prose is any line that does not start with two spaces.
//     $ printf 'a\tb\n' |            <- a command, run by bash
//     > cat -A                       <- the command goes on (here-documents, long pipelines)
//     a^Ib$                          <- expected output, literally
//     home: .* (re)                  <- a whole-line RE2 pattern
//     file-??.txt * (glob)           <- "*" any text, "?" one character, "\" escapes them
//     a\tb\x00 (esc)                 <- \t \r \xNN \\ for bytes that are not printable text
//     no newline here (no-eol)       <- the output's last line had no line feed
//     [1]                            <- the exit status, when it is not 0
//
// A line takes at most one of "(re)", "(glob)" and "(esc)", and "(no-eol)" after "(re)" and
// "(glob)". With "(esc)" both orders read: "a\x01 (no-eol) (esc)" is the one written, the
// convention of the format; "a\x01 (esc) (no-eol)", written by earlier versions, stays as it is.
// Only a command's last output line may carry "(no-eol)".

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "suite/transcripts/compiled_pattern.hpp"

namespace suite {

/// How an expected output line is held against the line the command printed.
enum class ExpectedKind {
  Literal,  ///< byte for byte
  Regex,    ///< "(re)": the whole line matches the RE2 pattern
  Glob,     ///< "(glob)": "*" and "?" wildcards, "\" escapes them
  Escaped,  ///< "(esc)": byte for byte once its escapes are decoded
};

/// One expected output line, as written after its indent.
struct ExpectedLine {
  std::size_t line = 0;  ///< 1-based line in the file
  std::string text;      ///< without the indent and the suffixes
  ExpectedKind kind = ExpectedKind::Literal;
  bool no_eol = false;  ///< "(no-eol)": the output ended here without a line feed
  /// An "(esc)" line written "(esc) (no-eol)", the older order, which is kept as written.
  bool esc_before_no_eol = false;
  /// A "(re)" line's pattern as read from the file; a line made by hand has none and is
  /// compiled when it is matched.
  std::shared_ptr<const CompiledPattern> pattern{};

  /// Equal as written: the compiled pattern follows from the text.
  friend bool operator==(const ExpectedLine& a, const ExpectedLine& b) {
    return a.line == b.line && a.text == b.text && a.kind == b.kind && a.no_eol == b.no_eol &&
           a.esc_before_no_eol == b.esc_before_no_eol;
  }
};

/// An exit status line "[N]".
struct StatusLine {
  std::size_t line = 0;
  int status = 0;

  friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

/// A command with what it must print and end with.
struct TranscriptCommand {
  std::size_t line = 0;                    ///< 1-based line of its "$ " line
  std::string text;                        ///< after "$ "
  std::vector<std::string> continuations;  ///< each after "> ", in order
  std::vector<ExpectedLine> expected;
  std::optional<StatusLine> status;  ///< absent: it must end with 0

  /// The command as bash reads it: its first line and its continuations, joined by line feeds.
  std::string script() const;
  /// The status it must end with.
  int expected_status() const { return status ? status->status : 0; }

  friend bool operator==(const TranscriptCommand&, const TranscriptCommand&) = default;
};

/// Consecutive lines of prose, kept as written.
struct Prose {
  std::vector<std::string> lines;

  friend bool operator==(const Prose&, const Prose&) = default;
};

using TranscriptBlock = std::variant<Prose, TranscriptCommand>;

/// A parsed transcript file.
struct Transcript {
  std::vector<TranscriptBlock> blocks;
  /// Whether the file's last line ends with a line feed (an empty file counts as one that does).
  bool ends_with_newline = true;

  /// The commands in file order.
  std::vector<const TranscriptCommand*> commands() const;

  friend bool operator==(const Transcript&, const Transcript&) = default;
};

/// Why a file cannot be read as a transcript, and where.
struct TranscriptError {
  std::string file;
  std::size_t line = 0;
  std::string message;

  /// "<file>:<line>: <message>".
  std::string text() const;
};

/// Reads `text`, the content of the file `file_name` (named in errors). Refuses lines it cannot
/// place (output with no command above, a continuation after output, output after the exit
/// status), exit statuses outside 0..255 or with leading zeros, "(esc)" text that does not
/// decode, "(no-eol)" before a command's last output line, and carriage returns or NUL bytes in
/// indented lines (a file with CRLF line ends), naming the line.
std::variant<Transcript, TranscriptError> parse_transcript(std::string_view text,
                                                           std::string_view file_name);

/// The file `transcript` was read from, byte for byte; for an edited model, the file it stands
/// for.
std::string render_transcript(const Transcript& transcript);

/// One expected line as written in a file, indent and suffixes included, without a line feed.
std::string render_expected_line(const ExpectedLine& expected);

/// True when `expected`, written as a line of a file below a command, reads back as the same
/// expected line: not as a command, a continuation or a status line, not with other marks, and
/// not refused.
bool reads_back(const ExpectedLine& expected);

}  // namespace suite
