#include "suite/transcripts/marked_script.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <optional>

#include "suite/transcripts/text_lines.hpp"
#include "suite/transcripts/transcript_syntax.hpp"

namespace suite {
namespace {

constexpr std::string_view kMarkerWord = "transcript-marker";

/// The start of every marker line of `salt`; the index and the status follow.
std::string marker_prefix(std::string_view salt) {
  return std::string(kMarkerWord) + " " + std::string(salt) + " ";
}

/// The script text that prints the marker of command `index` with the status just left in
/// `$?`. The marker starts with a line feed of its own, so that it stands on its own line after
/// output without a final one; the splitter takes that line feed off again. The word and the
/// salt are separate arguments, so that the script's own text (`set -v`, `cat` of the script)
/// holds no marker line, and a trace of the command (`set -x`) goes nowhere.
std::string marker_statement(std::string_view salt, std::size_t index) {
  return "{ builtin printf '\\n%s %s %s %s\\n' " + std::string(kMarkerWord) + " " +
         std::string(salt) + " " + std::to_string(index) + " \"$?\"; } 2>/dev/null";
}

/// `text` as one bash word on one line: $'…' with backslashes, quotes and line feeds escaped.
std::string one_line_word(std::string_view text) {
  std::string word = "$'";
  for (const char c : text) {
    switch (c) {
      case '\\':
        word += "\\\\";
        break;
      case '\'':
        word += "\\'";
        break;
      case '\n':
        word += "\\n";
        break;
      default:
        word += c;
    }
  }
  word += '\'';
  return word;
}

/// Adds the lines of `chunk` (a command's output, the line feed before its marker taken off)
/// to `run`.
void take_lines(std::string_view chunk, CommandRun& run) {
  const TextLines split = text_lines(chunk);
  run.lines.insert(run.lines.end(), split.lines.begin(), split.lines.end());
  run.no_eol = !split.ends_with_newline;
}

/// A marker line found in the output: where its leading line feed is, where its line ends, and
/// the status it carries.
struct Marker {
  std::size_t feed = 0;
  std::size_t end = 0;
  int status = 0;
};

/// The marker of command `index` at or after `from`; lines that merely look like one are
/// output.
std::optional<Marker> find_marker(std::string_view combined, std::string_view salt,
                                  std::size_t index, std::size_t from) {
  const std::string start = "\n" + marker_prefix(salt) + std::to_string(index) + " ";
  for (std::size_t feed = combined.find(start, from); feed != std::string_view::npos;
       feed = combined.find(start, feed + 1)) {
    const std::size_t digits = feed + start.size();
    const std::size_t end = combined.find('\n', digits);
    if (end == std::string_view::npos) return std::nullopt;
    int status = -1;
    const auto [stop, error] =
        std::from_chars(combined.data() + digits, combined.data() + end, status);
    if (error == std::errc{} && stop == combined.data() + end && status >= 0 &&
        status <= transcript_syntax::kMaxStatus) {
      return Marker{feed, end, status};
    }
  }
  return std::nullopt;
}

}  // namespace

bool is_valid_marker_salt(std::string_view salt) {
  return salt.size() >= 8 && salt.size() <= 64 && std::all_of(salt.begin(), salt.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
         });
}

std::string marked_script(const Transcript& transcript, std::string_view salt) {
  assert(is_valid_marker_salt(salt) && "a marker salt is 8 to 64 letters and digits");
  std::string script;
  std::size_t next_line = 1;
  std::size_t index = 0;
  for (const TranscriptCommand* command : transcript.commands()) {
    assert(command->line >= next_line && "commands come in the order of their lines");
    script.append(command->line - next_line, '\n');
    if (index > 0) script += marker_statement(salt, index - 1) + "; ";
    script += "eval " + one_line_word(command->script()) + "\n";
    next_line = command->line + 1;
    ++index;
  }
  if (index > 0) script += marker_statement(salt, index - 1) + "\n";
  return script;
}

std::vector<CommandRun> split_marked_output(std::string_view combined, std::string_view salt,
                                            std::size_t command_count) {
  std::vector<CommandRun> runs(command_count);
  // The first marker's own line feed may be the output's first byte.
  std::size_t from = 0;
  for (std::size_t index = 0; index < command_count; ++index) {
    CommandRun& run = runs[index];
    const std::optional<Marker> marker = find_marker(combined, salt, index, from);
    if (!marker) {
      take_lines(combined.substr(from), run);
      run.end = CommandEnd::Unfinished;
      return runs;
    }
    take_lines(combined.substr(from, marker->feed - from), run);
    run.end = CommandEnd::Finished;
    run.status = marker->status;
    from = marker->end + 1;
  }
  if (command_count > 0 && from < combined.size()) {
    CommandRun& last = runs.back();
    take_lines(combined.substr(from), last);
  }
  return runs;
}

}  // namespace suite
