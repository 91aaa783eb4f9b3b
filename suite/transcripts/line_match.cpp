/*
 * Holds one actual line against one expected line by the kind of the latter: `match_line` picks
 * plain equality, a regex, a glob or decoded escapes. Expected text that cannot be compiled or
 * decoded comes back as a `problem` beside the failed match, so a caller can tell it from a mere
 * difference. Globs are cut into tokens first and then walked with a single point to return to.
 */
#include "suite/transcripts/line_match.hpp"

#include <algorithm>
#include <variant>
#include <vector>

#include "runner/core/overloaded.hpp"
#include "runner/core/utf8.hpp"
#include "suite/transcripts/escaped_line.hpp"

namespace suite {
namespace {

LineMatch regex_match(const ExpectedLine& expected, std::string_view actual) {
  // Without a ready pattern the text is compiled again on each call.
  if (expected.pattern) return {expected.pattern->matches_whole(actual), std::nullopt};
  auto compiled = CompiledPattern::compile(expected.text);
  if (auto* problem = std::get_if<std::string>(&compiled)) return {false, std::move(*problem)};
  return {std::get<std::shared_ptr<const CompiledPattern>>(compiled)->matches_whole(actual),
          std::nullopt};
}

LineMatch escaped_match(std::string_view text, std::string_view actual) {
  return std::visit(runner::Overloaded{
                        [&](const std::string& bytes) {
                          return LineMatch{bytes == actual, {}};
                        },
                        [](const EscapeError& error) {
                          return LineMatch{false, error.message};
                        },
                    },
                    decode_escaped_line(text));
}

/// One element of a glob: a literal character (of one or more bytes), "?" or "*".
struct GlobToken {
  enum class Kind { Literal, AnyCharacter, AnyRun } kind;
  std::string_view literal;
};

// The literals are views into `pattern`, which must outlive the tokens. An unescaped character of
// several bytes becomes one literal token per byte.
std::vector<GlobToken> glob_tokens(std::string_view pattern) {
  std::vector<GlobToken> tokens;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    const char c = pattern[at];
    if (c == '*') {
      tokens.push_back({GlobToken::Kind::AnyRun, {}});
    } else if (c == '?') {
      tokens.push_back({GlobToken::Kind::AnyCharacter, {}});
    } else if (c == '\\' && at + 1 < pattern.size() &&
               (pattern[at + 1] == '*' || pattern[at + 1] == '?' || pattern[at + 1] == '\\')) {
      // `++at` steps onto the escaped character, so the loop does not read it again as a wildcard.
      tokens.push_back({GlobToken::Kind::Literal, pattern.substr(++at, 1)});
    } else {
      tokens.push_back({GlobToken::Kind::Literal, pattern.substr(at, 1)});
    }
  }
  return tokens;
}

/// Bytes of the character at `at`: a whole UTF-8 sequence, or one byte where there is none.
std::size_t character_length(std::string_view text, std::size_t at) {
  // At least 1, so the glob walk moves on even over bytes that are not UTF-8.
  return std::max<std::size_t>(runner::utf8_sequence_length(text, at), 1);
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view text) {
  const std::vector<GlobToken> tokens = glob_tokens(pattern);
  // The usual greedy walk: on a mismatch, the last "*" takes one more character and the walk
  // starts again after it, which finds a match whenever one exists.
  std::size_t token = 0;
  std::size_t at = 0;
  // Only the latest "*" is kept, since letting an earlier one take more could not help. With
  // "a*bc" on "abbc", the star first takes nothing and "c" fails at offset 2; the star then takes
  // one "b", and "bc" matches from offset 2 to the end.
  std::optional<std::size_t> star_token;
  std::size_t star_at = 0;
  while (at < text.size()) {
    if (token < tokens.size()) {
      const GlobToken& current = tokens[token];
      if (current.kind == GlobToken::Kind::AnyRun) {
        star_token = token++;
        star_at = at;
        continue;
      }
      const bool literal_fits =
          current.kind == GlobToken::Kind::Literal && text.substr(at).starts_with(current.literal);
      if (literal_fits || current.kind == GlobToken::Kind::AnyCharacter) {
        at += literal_fits ? current.literal.size() : character_length(text, at);
        ++token;
        continue;
      }
    }
    // Also reached when the tokens run out before the text does; without a "*" to stretch, that is
    // a mismatch.
    if (!star_token) return false;
    token = *star_token + 1;
    star_at += character_length(text, star_at);
    at = star_at;
  }
  while (token < tokens.size() && tokens[token].kind == GlobToken::Kind::AnyRun) ++token;
  // Trailing "*" tokens may match nothing; any other token left over still needs text, so "a?"
  // does not match "a".
  return token == tokens.size();
}

LineMatch match_line(const ExpectedLine& expected, std::string_view actual) {
  switch (expected.kind) {
    case ExpectedKind::Literal:
      return {expected.text == actual, std::nullopt};
    case ExpectedKind::Regex:
      return regex_match(expected, actual);
    case ExpectedKind::Glob:
      return {glob_matches(expected.text, actual), std::nullopt};
    case ExpectedKind::Escaped:
      return escaped_match(expected.text, actual);
  }
  return {false, "unknown kind of expected line"};
}

}  // namespace suite
