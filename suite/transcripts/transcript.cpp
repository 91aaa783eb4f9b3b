/*
 * Turns the text of a transcript into blocks of prose and commands, and writes such blocks back as
 * text. Parsing hands the lines in order to one Parser, which keeps the place it has reached and
 * uses it to decide whether the next line may follow. A line it refuses throws a LineRefusal,
 * which parse_transcript catches and returns as a TranscriptError with the file and line.
 * Rendering puts the indents and marks back in the order the parser took them off, and reads_back
 * checks one line by sending it through both directions.
 */
#include "suite/transcripts/transcript.hpp"

#include <charconv>
#include <utility>

#include "suite/transcripts/escaped_line.hpp"
#include "suite/transcripts/text_lines.hpp"
#include "suite/transcripts/transcript_syntax.hpp"

namespace suite {
namespace {

namespace syntax = transcript_syntax;

/// Thrown inside the parser only, and turned into a `TranscriptError` at its edge.
struct LineRefusal {
  std::string message;
};

// Shared by marked_line and render_expected_line, so that a mark is written with the same text it
// is recognised by. A literal line has no mark, hence the empty suffix.
std::string_view kind_suffix(ExpectedKind kind) {
  switch (kind) {
    case ExpectedKind::Literal:
      return "";
    case ExpectedKind::Regex:
      return syntax::kRegexSuffix;
    case ExpectedKind::Glob:
      return syntax::kGlobSuffix;
    case ExpectedKind::Escaped:
      return syntax::kEscapedSuffix;
  }
  return "";
}

/// Takes `suffix` off the end of `text` when it is there.
bool take_suffix(std::string_view& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  return true;
}

/// Takes the marks off `body`: "(no-eol)" after any kind, or before "(esc)" (both orders read
/// for escaped lines).
ExpectedLine marked_line(std::size_t line, std::string_view body) {
  ExpectedLine expected{line, "", ExpectedKind::Literal, false};
  // Tried first because "(esc)" may stand behind "(no-eol)". For "a\x01 (no-eol) (esc)" both marks
  // come off here, last one first, and esc_before_no_eol stays false.
  if (take_suffix(body, syntax::kEscapedSuffix)) {
    expected.kind = ExpectedKind::Escaped;
    expected.no_eol = take_suffix(body, syntax::kNoEolSuffix);
  } else {
    expected.no_eol = take_suffix(body, syntax::kNoEolSuffix);
    // One kind at most is taken, since the loop stops at the first that fits: "x (glob) (re)"
    // becomes a pattern whose text still ends in "(glob)".
    for (const ExpectedKind kind :
         {ExpectedKind::Regex, ExpectedKind::Glob, ExpectedKind::Escaped}) {
      if (take_suffix(body, kind_suffix(kind))) {
        expected.kind = kind;
        // Records the order of "a\x01 (esc) (no-eol)", so that render_expected_line can write the
        // line back as it was.
        expected.esc_before_no_eol = kind == ExpectedKind::Escaped && expected.no_eol;
        break;
      }
    }
  }
  expected.text = body;
  return expected;
}

ExpectedLine expected_line(std::size_t line, std::string_view body) {
  ExpectedLine expected = marked_line(line, body);
  if (expected.kind == ExpectedKind::Escaped) {
    // Decoded as a check, so that a bad escape is refused at its own line. The text keeps its
    // escapes, which rendering needs to reproduce the file.
    const std::variant<std::string, EscapeError> decoded = decode_escaped_line(expected.text);
    if (const auto* error = std::get_if<EscapeError>(&decoded)) throw LineRefusal{error->message};
  }
  if (expected.kind == ExpectedKind::Regex) {
    auto compiled = CompiledPattern::compile(expected.text);
    if (auto* problem = std::get_if<std::string>(&compiled)) throw LineRefusal{std::move(*problem)};
    expected.pattern = std::get<std::shared_ptr<const CompiledPattern>>(std::move(compiled));
  }
  return expected;
}

// Needs a body that passed has_status_shape: the first and last characters are dropped unseen as
// the brackets, so "[12]" leaves "12", and a body shorter than two characters would wrap the
// length.
int status_value(std::string_view body) {
  const std::string_view digits = body.substr(1, body.size() - 2);
  // The status is kept as a number and rendered from it, so "[007]" would come back as "[7]". A
  // single "0" is allowed.
  if (digits.size() > 1 && digits.front() == '0') {
    throw LineRefusal{"write the exit status without leading zeros"};
  }
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A number too large for an int sets the error, and one that fits can still exceed kMaxStatus.
  if (error != std::errc{} || end != digits.data() + digits.size() || value > syntax::kMaxStatus) {
    throw LineRefusal{"exit status " + std::string(digits) + " is out of range: a status is 0 to " +
                      std::to_string(syntax::kMaxStatus)};
  }
  return value;
}

/// Where the parser stands: what the last line it read was.
enum class Place { Prose, CommandLines, Output, Status };

// A state machine over the lines. Whenever place_ is not Prose, the last block is a
// TranscriptCommand; current() depends on that. A handler moves place_ after its checks have
// passed, and the parser is dropped once a line is refused.
class Parser {
 public:
  void read(std::size_t line, std::string_view text) {
    if (!text.starts_with(syntax::kIndent)) {
      prose(std::string(text));
      return;
    }
    const std::string_view body = text.substr(syntax::kIndent.size());
    // Checked before the line is sorted, so it covers commands, continuations and statuses as well
    // as output. Prose has already returned above and keeps its carriage returns.
    if (body.find('\r') != std::string_view::npos) {
      throw LineRefusal{
          "a carriage return in an indented line (CRLF line ends?): write one as \\r on an "
          "(esc) line"};
    }
    // The order decides what an ambiguous line is: output is what remains, so a printed line "[1]"
    // written literally would be taken as a status. reads_back finds such lines.
    if (body.starts_with(syntax::kCommand)) {
      command(line, body.substr(syntax::kCommand.size()));
    } else if (body.starts_with(syntax::kContinuation)) {
      continuation(body.substr(syntax::kContinuation.size()));
    } else if (syntax::has_status_shape(body)) {
      status(line, body);
    } else {
      output(line, body);
    }
  }

  Transcript finish(bool ends_with_newline) {
    transcript_.ends_with_newline = ends_with_newline;
    return std::move(transcript_);
  }

 private:
  // Throws std::bad_variant_access if the last block is prose, and must not be called with no
  // blocks, so callers check place_ first.
  TranscriptCommand& current() { return std::get<TranscriptCommand>(transcript_.blocks.back()); }

  void prose(std::string text) {
    // place_ starts as Prose although no block exists yet, so the first line of a file needs the
    // test for empty blocks.
    if (place_ != Place::Prose || transcript_.blocks.empty())
      transcript_.blocks.emplace_back(Prose{});
    std::get<Prose>(transcript_.blocks.back()).lines.push_back(std::move(text));
    place_ = Place::Prose;
  }

  void command(std::size_t line, std::string_view text) {
    refuse_nul(text);
    transcript_.blocks.emplace_back(TranscriptCommand{line, std::string(text), {}, {}, {}});
    place_ = Place::CommandLines;
  }

  void continuation(std::string_view text) {
    if (place_ != Place::CommandLines) {
      throw LineRefusal{
          "a continuation line (\"  > \") must follow its command (\"  $ \") or "
          "another continuation"};
    }
    refuse_nul(text);
    // place_ stays CommandLines, so further continuations may follow.
    current().continuations.emplace_back(text);
  }

  void status(std::size_t line, std::string_view body) {
    // Also refuses a second status, because the first one left place_ at Status.
    refuse_outside_command();
    current().status = StatusLine{line, status_value(body)};
    place_ = Place::Status;
  }

  void output(std::size_t line, std::string_view body) {
    refuse_outside_command();
    std::vector<ExpectedLine>& expected = current().expected;
    // The mark is judged when another output line follows it, as the parser cannot tell earlier
    // that a line is the last. A status line may still follow.
    if (!expected.empty() && expected.back().no_eol) {
      throw LineRefusal{"output after a line marked (no-eol) on line " +
                        std::to_string(expected.back().line) +
                        ": only a command's last output line can lack its line feed"};
    }
    expected.push_back(expected_line(line, body));
    place_ = Place::Output;
  }

  void refuse_outside_command() const {
    switch (place_) {
      case Place::Prose:
        throw LineRefusal{
            "an indented line with no command above it: a command starts with "
            "\"  $ \", and prose is not indented by two spaces"};
      case Place::Status:
        throw LineRefusal{
            "output after the exit status of the command on line " +
            std::to_string(std::get<TranscriptCommand>(transcript_.blocks.back()).line) +
            ": the status comes last"};
      // Both places have a command as the last block, so output or a status can be attached to it.
      case Place::CommandLines:
      case Place::Output:
        return;
    }
  }

  static void refuse_nul(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
      throw LineRefusal{"a NUL byte in a command, which bash cannot take"};
    }
  }

  Transcript transcript_;
  Place place_ = Place::Prose;
};

}  // namespace

std::string TranscriptCommand::script() const {
  std::string joined = text;
  for (const std::string& continuation : continuations) joined += "\n" + continuation;
  return joined;
}

// The pointers lead into blocks and are valid only while the blocks stay unchanged. Their order is
// the one that runs and marker tokens are counted in.
std::vector<const TranscriptCommand*> Transcript::commands() const {
  std::vector<const TranscriptCommand*> found;
  for (const TranscriptBlock& block : blocks) {
    if (const auto* command = std::get_if<TranscriptCommand>(&block)) found.push_back(command);
  }
  return found;
}

std::string TranscriptError::text() const {
  return file + ":" + std::to_string(line) + ": " + message;
}

std::variant<Transcript, TranscriptError> parse_transcript(std::string_view text,
                                                           std::string_view file_name) {
  // The lines are views into the caller's text; the parser copies what it keeps, so the transcript
  // does not depend on that text afterwards.
  const TextLines file = text_lines(text);
  Parser parser;
  for (std::size_t index = 0; index < file.lines.size(); ++index) {
    try {
      parser.read(index + 1, file.lines[index]);
    } catch (LineRefusal& refusal) {
      return TranscriptError{std::string(file_name), index + 1, std::move(refusal.message)};
    }
  }
  return parser.finish(file.ends_with_newline);
}

std::string render_expected_line(const ExpectedLine& expected) {
  std::string line(syntax::kIndent);
  line += expected.text;
  // "(no-eol)" goes before "(esc)" unless the line was read in the older order. After the other
  // kinds it comes last, as in "x (re) (no-eol)".
  const bool no_eol_first =
      expected.no_eol && expected.kind == ExpectedKind::Escaped && !expected.esc_before_no_eol;
  if (no_eol_first) line += syntax::kNoEolSuffix;
  line += kind_suffix(expected.kind);
  if (expected.no_eol && !no_eol_first) line += syntax::kNoEolSuffix;
  return line;
}

bool reads_back(const ExpectedLine& expected) {
  // Read by the parser itself, below a command of its own.
  const std::string file = std::string(syntax::kIndent) + std::string(syntax::kCommand) + "\n" +
                           render_expected_line(expected) + "\n";
  const std::variant<Transcript, TranscriptError> read = parse_transcript(file, "");
  const auto* transcript = std::get_if<Transcript>(&read);
  // A text holding a line feed, such as "x\ny", spills its second line into a prose block and
  // fails here.
  if (transcript == nullptr || transcript->blocks.size() != 1) return false;
  const auto& command = std::get<TranscriptCommand>(transcript->blocks.front());
  // A literal "[1]" comes back as a status and a literal "> x" as a continuation, so neither
  // leaves exactly one expected line without a status.
  if (command.status || command.expected.size() != 1) return false;
  ExpectedLine line = command.expected.front();
  // The line number depends on the small file built here, not on the caller's, so it is left out
  // of the comparison.
  line.line = expected.line;
  return line == expected;
}

std::string render_transcript(const Transcript& transcript) {
  std::vector<std::string> lines;
  for (const TranscriptBlock& block : transcript.blocks) {
    if (const auto* prose = std::get_if<Prose>(&block)) {
      lines.insert(lines.end(), prose->lines.begin(), prose->lines.end());
      continue;
    }
    const auto& command = std::get<TranscriptCommand>(block);
    lines.push_back(std::string(syntax::kIndent) + std::string(syntax::kCommand) + command.text);
    for (const std::string& continuation : command.continuations) {
      lines.push_back(std::string(syntax::kIndent) + std::string(syntax::kContinuation) +
                      continuation);
    }
    for (const ExpectedLine& expected : command.expected) {
      lines.push_back(render_expected_line(expected));
    }
    // Written whenever present, so an explicit "[0]" survives although it means the same as no
    // status line.
    if (command.status) {
      lines.push_back(std::string(syntax::kIndent) + "[" + std::to_string(command.status->status) +
                      "]");
    }
  }
  std::string text;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    text += lines[index];
    // The last line gets its feed only if the file had one: "a" and "b" give "a\nb" or "a\nb\n".
    // With no lines the text is empty whatever the flag says.
    if (index + 1 < lines.size() || transcript.ends_with_newline) text += '\n';
  }
  return text;
}

}  // namespace suite
