#pragma once

// The marks a transcript file is written with, shared by the parser, the writer of actual lines
// and the encoder that keeps an output line from reading as one of them.

#include <array>
#include <string_view>

namespace suite::transcript_syntax {

/// Every line that is not prose starts with this.
inline constexpr std::string_view kIndent = "  ";
/// After the indent: a command, or a continuation of the command above.
inline constexpr std::string_view kCommand = "$ ";
inline constexpr std::string_view kContinuation = "> ";

inline constexpr std::string_view kRegexSuffix = " (re)";
inline constexpr std::string_view kGlobSuffix = " (glob)";
inline constexpr std::string_view kEscapedSuffix = " (esc)";
inline constexpr std::string_view kNoEolSuffix = " (no-eol)";
inline constexpr std::array<std::string_view, 4> kSuffixes = {kRegexSuffix, kGlobSuffix,
                                                              kEscapedSuffix, kNoEolSuffix};

/// The highest exit status a shell reports.
inline constexpr int kMaxStatus = 255;

/// True when `text` (a line without its indent) has the shape of an exit status line: "[",
/// one or more decimal digits, "]". Whether the number is one a status can be is the parser's
/// business.
bool has_status_shape(std::string_view text);

/// True when `text` would be read as a command or a continuation once indented.
bool has_command_shape(std::string_view text);

}  // namespace suite::transcript_syntax
