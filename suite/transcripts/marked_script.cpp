#include "suite/transcripts/marked_script.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <optional>
#include <random>
#include <unordered_set>

#include "suite/transcripts/text_lines.hpp"
#include "suite/transcripts/transcript_syntax.hpp"

namespace suite {
namespace {

constexpr std::string_view kMarkerWord = "transcript-marker";
constexpr std::size_t kTokenLength = 20;
/// What a marker carries in place of its token when the shell found none left to read: the
/// tokens were taken from its descriptor by something the commands ran.
constexpr std::string_view kLostToken = "lost";

/// The script text that prints the marker of the command that just ended, with the status it
/// left in `$?`. The token is read only now, after the command, and forgotten before the next
/// one; a trace of it (`set -x`) goes nowhere. The marker starts with a line feed of its own, so
/// that it stands on its own line after output without a final one; the splitter takes that line
/// feed off again. The status stays in `__tarv_status` after the last marker, for the exit.
std::string marker_statement(bool last) {
  std::string statement = "{ __tarv_status=$?; IFS= builtin read -r -u " +
                          std::to_string(kMarkerTokenFd) +
                          " __tarv_token || __tarv_token=" + std::string(kLostToken) +
                          "; builtin printf '\\n%s %s %s\\n' " + std::string(kMarkerWord) +
                          " \"$__tarv_token\" \"$__tarv_status\"; builtin unset __tarv_token";
  if (!last) statement += " __tarv_status";
  return statement + "; } 2>/dev/null";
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

/// Runs `command` with the token descriptor closed, so that nothing it starts inherits it.
std::string eval_statement(const TranscriptCommand& command) {
  return "eval " + one_line_word(command.script()) + " " + std::to_string(kMarkerTokenFd) + "<&-";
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

/// The marker of `token` at or after `from`; lines that merely look like one are output.
std::optional<Marker> find_marker(std::string_view combined, std::string_view token,
                                  std::size_t from) {
  const std::string start = "\n" + std::string(kMarkerWord) + " " + std::string(token) + " ";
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

std::vector<std::string> draw_marker_tokens(std::size_t count) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device source;
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::vector<std::string> tokens;
  std::unordered_set<std::string> drawn;
  while (tokens.size() < count) {
    std::string token;
    for (std::size_t i = 0; i < kTokenLength; ++i) token += kAlphabet[pick(source)];
    if (drawn.insert(token).second) tokens.push_back(std::move(token));
  }
  return tokens;
}

std::string marker_token_feed(std::span<const std::string> tokens) {
  std::string feed;
  feed.reserve(tokens.size() * (kTokenLength + 1));
  for (const std::string& token : tokens) feed += token + "\n";
  return feed;
}

std::string marked_script(const Transcript& transcript) {
  std::string script;
  std::size_t next_line = 1;
  std::size_t index = 0;
  for (const TranscriptCommand* command : transcript.commands()) {
    assert(command->line >= next_line && "commands come in the order of their lines");
    script.append(command->line - next_line, '\n');
    if (index > 0) script += marker_statement(false) + "; ";
    script += eval_statement(*command) + "\n";
    next_line = command->line + 1;
    ++index;
  }
  if (index > 0) script += marker_statement(true) + "; builtin exit \"$__tarv_status\"\n";
  return script;
}

std::vector<CommandRun> split_marked_output(std::string_view combined,
                                            std::span<const std::string> tokens) {
  const std::size_t command_count = tokens.size();
  std::vector<CommandRun> runs(command_count);
  // The first marker's own line feed may be the output's first byte.
  std::size_t from = 0;
  for (std::size_t index = 0; index < command_count; ++index) {
    CommandRun& run = runs[index];
    const std::optional<Marker> marker = find_marker(combined, tokens[index], from);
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

std::size_t finished_commands(std::string_view combined, std::span<const std::string> tokens) {
  std::size_t from = 0;
  for (std::size_t index = 0; index < tokens.size(); ++index) {
    const std::optional<Marker> marker = find_marker(combined, tokens[index], from);
    if (!marker) return index;
    from = marker->end + 1;
  }
  return tokens.size();
}

bool markers_tampered_with(std::string_view combined, std::span<const std::string> tokens) {
  const std::string start = "\n" + std::string(kMarkerWord) + " ";
  std::unordered_set<std::string_view> expected(tokens.begin(), tokens.end());
  std::unordered_set<std::string_view> seen;
  for (std::size_t at = combined.find(start); at != std::string_view::npos;
       at = combined.find(start, at + 1)) {
    const std::string_view rest = combined.substr(at + start.size());
    const std::string_view token = rest.substr(0, rest.find(' '));
    if (token == kLostToken) return true;
    if (expected.contains(token) && !seen.insert(token).second) return true;
  }
  return false;
}

void take_shell_status(std::vector<CommandRun>& runs, int exit_status) {
  if (runs.empty() || runs.back().end != CommandEnd::Unfinished) return;
  runs.back().end = CommandEnd::Finished;
  runs.back().status = exit_status;
}

}  // namespace suite
