/*
 * Reads timings, one JSON object per line, into milliseconds by case name, and stops at the first
 * fault. `parse_timings` checks the whole text for UTF-8 before it splits lines, so the line
 * parser can copy string bytes as they come. Each line that is not blank gets its own
 * `LineParser`, a cursor moving forward over that line. Its methods return either a value or a
 * `LineError`, which is handed up unchanged until `parse_timings` puts the file and line in front.
 */
#include "runner/records/timings_reader.hpp"

#include <fcntl.h>

#include <charconv>
#include <cstddef>
#include <optional>
#include <utility>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/quoting.hpp"
#include "runner/core/utf8.hpp"

namespace runner {
namespace {

// What one line of the file says about its case.
struct TimingLine {
  // Both are optional so that `member` can spot a key given twice and `finish` one never given.
  std::optional<std::string> name;
  std::optional<double> ms;
};

// A refusal within a line; the caller puts the file and line in front.
struct LineError {
  std::string message;
};

// The carriage return counts as space, so lines ending in CR LF parse like those ending in LF
// alone.
bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything but a hexadecimal digit, which `four_hex_digits` tests for.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one line as the JSON object it must be. Only what the file format allows is taken: a
// value that is an object or an array is refused rather than skipped, so a line the writer
// never writes cannot pass for one it does.
class LineParser {
 public:
  explicit LineParser(std::string_view line) : line_(line) {}

  // Meant for one call per parser, as the cursor is never set back. The methods below start at the
  // cursor and leave it just past what they read.
  std::variant<TimingLine, LineError> parse() {
    skip_space();
    if (!take('{')) return error("not a JSON object");
    TimingLine parsed;
    skip_space();
    if (take('}')) return finish(parsed);
    while (true) {
      skip_space();
      // A comma leads back here, so a trailing one is refused: `{"name":"a",}` fails at column 13,
      // where the brace stands instead of a key.
      if (peek() != '"') return expected("a key in double quotes");
      std::variant<std::string, LineError> key = string();
      if (auto* refused = std::get_if<LineError>(&key)) return *refused;
      skip_space();
      if (!take(':')) return expected("`:` after the key");
      skip_space();
      if (auto refused = member(std::get<std::string>(key), parsed)) return *refused;
      skip_space();
      if (take('}')) return finish(parsed);
      if (!take(',')) return expected("`,` or `}`");
    }
  }

 private:
  std::optional<LineError> member(const std::string& key, TimingLine& parsed) {
    if (key == "name" || key == "ms") {
      const bool given = key == "name" ? parsed.name.has_value() : parsed.ms.has_value();
      if (given) return error("the key \"" + key + "\" is given twice");
    }
    if (key == "name") {
      if (peek() != '"') return error("\"name\" should be a string");
      std::variant<std::string, LineError> name = string();
      if (auto* refused = std::get_if<LineError>(&name)) return *refused;
      parsed.name = std::move(std::get<std::string>(name));
      return std::nullopt;
    }
    if (key == "ms") {
      // Tested before `number` is called, so that a value of the wrong kind gets a message about
      // the key and not about a missing digit.
      if (peek() != '-' && !is_digit(peek())) return error("\"ms\" should be a number");
      std::variant<double, LineError> ms = number();
      if (auto* refused = std::get_if<LineError>(&ms)) return *refused;
      const double value = std::get<double>(ms);
      if (value < 0) {
        // `number` has just left the token's own spelling in `last_token_`, so the message shows
        // `-1.50` as the file has it.
        return error("\"ms\" is " + std::string(last_token_) +
                     ", should be a non-negative number of milliseconds");
      }
      // Negative zero is not below zero, so it passes the test above; adding 0.0 drops its sign.
      parsed.ms = value + 0.0;  // -0 is 0
      return std::nullopt;
    }
    return ignored_scalar(key);
  }

  // The value of a key the format does not use: read to its end and dropped.
  std::optional<LineError> ignored_scalar(const std::string& key) {
    const char c = peek();
    if (c == '"') {
      std::variant<std::string, LineError> skipped = string();
      if (auto* refused = std::get_if<LineError>(&skipped)) return *refused;
      return std::nullopt;
    }
    if (c == '-' || is_digit(c)) {
      std::variant<double, LineError> skipped = number();
      if (auto* refused = std::get_if<LineError>(&skipped)) return *refused;
      return std::nullopt;
    }
    for (std::string_view word : {"true", "false", "null"}) {
      // Only the front is compared: for `trueish` the cursor stops after `true`, and `parse` then
      // refuses the `i` because it wants a comma or brace.
      if (line_.substr(at_).starts_with(word)) {
        at_ += word.size();
        return std::nullopt;
      }
    }
    if (c == '{' || c == '[') {
      return error("the value of " + debug_quoted(key) +
                   " is not a string, number, true, false or null");
    }
    return expected("a value");
  }

  // The caller must have seen the opening quote, since it is stepped over without a look. Used for
  // keys, names and ignored values alike, so all of them get the same checks.
  std::variant<std::string, LineError> string() {
    ++at_;  // the opening quote
    std::string out;
    while (true) {
      if (at_ >= line_.size()) return error("a string is not closed");
      const char c = line_[at_++];
      if (c == '"') return out;
      // Without the cast, bytes from 0x80 up would be negative where `char` is signed, and
      // ordinary UTF-8 text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        return error("a string holds the control character " +
                     hex_escape(static_cast<unsigned char>(c)) + " unescaped");
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (auto refused = escape(out)) return *refused;
    }
  }

  std::optional<LineError> escape(std::string& out) {
    // The one-letter escapes, and what each stands for.
    constexpr std::string_view kLetters = "\"\\/bfnrt";
    // Matched to `kLetters` by position, so the two must keep the same order and length: `n` is at
    // index 5 in one, the line feed at index 5 in the other.
    constexpr std::string_view kMeanings = "\"\\/\b\f\n\r\t";
    if (at_ >= line_.size()) return error("a string is not closed");
    const char c = line_[at_++];
    if (c == 'u') return unicode_escape(out);
    const std::size_t letter = kLetters.find(c);
    if (letter == std::string_view::npos) {
      return error("a string holds the unknown escape \\" + std::string(1, c));
    }
    out += kMeanings[letter];
    return std::nullopt;
  }

  // The cursor moves only when all four digits are good.
  std::optional<char32_t> four_hex_digits() {
    if (line_.size() - at_ < 4) return std::nullopt;
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(line_[at_ + i]);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<char32_t>(digit);
    }
    at_ += 4;
    return value;
  }

  std::optional<LineError> unicode_escape(std::string& out) {
    const std::optional<char32_t> unit = four_hex_digits();
    if (!unit) return error("a \\u escape needs four hexadecimal digits");
    // A low surrogate may come only second in a pair, where the code below reads it itself; one
    // met first has no partner.
    if (*unit >= 0xDC00 && *unit <= 0xDFFF) return error("a string holds a lone surrogate");
    if (*unit < 0xD800 || *unit > 0xDBFF) {
      append_utf8(out, *unit);
      return std::nullopt;
    }
    // A high surrogate is text only with the low one after it.
    if (!line_.substr(at_).starts_with("\\u")) return error("a string holds a lone surrogate");
    at_ += 2;
    const std::optional<char32_t> low = four_hex_digits();
    if (!low || *low < 0xDC00 || *low > 0xDFFF) return error("a string holds a lone surrogate");
    append_utf8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
    return std::nullopt;
  }

  // JSON's number grammar, checked here because from_chars takes forms JSON does not (a
  // leading zero, a bare point).
  std::variant<double, LineError> number() {
    const std::size_t start = at_;
    if (peek() == '-') ++at_;
    // A leading zero ends the whole part. In `012` the token is just `0`, and the `1` after it is
    // refused by `parse`, which wants a comma or brace.
    if (peek() == '0') {
      ++at_;
    } else if (is_digit(peek())) {
      skip_digits();
    } else {
      return expected("a digit");
    }
    if (peek() == '.') {
      ++at_;
      if (!is_digit(peek())) return expected("a digit after the point");
      skip_digits();
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!is_digit(peek())) return expected("a digit in the exponent");
      skip_digits();
    }
    // Set before the conversion because the range message below quotes it, as `member` does
    // afterwards.
    last_token_ = line_.substr(start, at_ - start);
    double value = 0;
    const std::from_chars_result read =
        std::from_chars(last_token_.data(), last_token_.data() + last_token_.size(), value);
    // Milliseconds beyond what a double holds, or below its least, are no timing anyone took.
    if (read.ec != std::errc()) {
      return error("the number " + std::string(last_token_) + " is out of range");
    }
    return value;
  }

  // Both ways out of an object end here, so `{}` is refused for its missing name, and text after
  // the closing brace is refused before missing keys are looked for.
  std::variant<TimingLine, LineError> finish(const TimingLine& parsed) {
    skip_space();
    if (at_ != line_.size()) return expected("the end of the line after the object");
    if (!parsed.name) return error("the key \"name\" is missing");
    if (!parsed.ms) return error("the key \"ms\" is missing");
    return parsed;
  }

  void skip_digits() {
    while (is_digit(peek())) ++at_;
  }
  void skip_space() {
    while (at_ < line_.size() && is_json_space(line_[at_])) ++at_;
  }
  // The zero byte stands for the end of the line. No rule accepts that character, so callers need
  // no bounds check of their own.
  char peek() const { return at_ < line_.size() ? line_[at_] : '\0'; }
  bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  LineError error(std::string message) const { return {std::move(message)}; }
  LineError expected(std::string_view what) const {
    // Columns count bytes from 1, so a character of several bytes moves the column by more than
    // one.
    return {"expected " + std::string(what) + " at column " + std::to_string(at_ + 1)};
  }

  std::string_view line_;
  // Never passes the line's size: it moves only over characters already seen. `four_hex_digits`
  // relies on this, as its unsigned subtraction would wrap otherwise.
  std::size_t at_ = 0;
  // A view into `line_`, replaced by each call of `number` that gets through the grammar.
  std::string_view last_token_;
};

// The first byte that is not UTF-8, as the line and column it is on.
std::optional<std::string> utf8_refusal(std::string_view text, const std::string& file) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) {
      return file + ":" + std::to_string(line) + ": not UTF-8: the byte " +
             hex_escape(static_cast<unsigned char>(text[at])) + " at column " +
             std::to_string(at - line_start + 1);
    }
    if (text[at] == '\n') {
      ++line;
      line_start = at + 1;
    }
    at += length;
  }
  return std::nullopt;
}

bool is_blank(std::string_view line) {
  for (char c : line) {
    if (!is_json_space(c)) return false;
  }
  return true;
}

}  // namespace

std::variant<CaseTimings, std::string> parse_timings(std::string_view text,
                                                     const std::string& file) {
  // The refusal is dereferenced unchecked, so `utf8_refusal` must find a bad byte whenever
  // `is_valid_utf8` says no.
  if (!is_valid_utf8(text)) return *utf8_refusal(text, file);
  CaseTimings timings;
  timings.file = file;
  // Where each name was given, to name the first place when it comes again.
  std::map<std::string, std::size_t, std::less<>> first_line;
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // Steps past the line feed, or past the end when the last line has none, which ends the loop.
    // A final line feed therefore adds no empty line.
    start = end + 1;
    // Counted before blank lines are skipped, so messages give the line numbers an editor shows.
    ++number;
    if (is_blank(line)) continue;
    const std::string place = file + ":" + std::to_string(number) + ": ";
    std::variant<TimingLine, LineError> parsed = LineParser(line).parse();
    if (auto* refused = std::get_if<LineError>(&parsed)) return place + refused->message;
    TimingLine& timing = std::get<TimingLine>(parsed);
    // Copies the name, which is moved away further down. For a repeated name nothing is inserted,
    // and `earlier` points to the entry with its first line.
    const auto [earlier, first] = first_line.emplace(*timing.name, number);
    if (!first) {
      return place + "the case " + debug_quoted(*timing.name) + " is named twice (first on line " +
             std::to_string(earlier->second) + ")";
    }
    timings.milliseconds.emplace(std::move(*timing.name), *timing.ms);
  }
  return timings;
}

std::variant<CaseTimings, std::string> read_timings_file(const std::string& path) {
  const std::string context = "cannot read " + path;
  try {
    const FileDescriptor file = FileDescriptor::open(path.c_str(), O_RDONLY, 0, context);
    return parse_timings(file.read_to_end(context), path);
  } catch (const IoError& error) {
    // A file that cannot be read comes back as text, just like one that does not parse, so the
    // caller has one kind of failure to handle for both.
    return std::string(error.what());
  }
}

}  // namespace runner
