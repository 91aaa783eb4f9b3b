/*
 * Checks the transcript format in both directions: parse_transcript turns text into blocks of
 * prose and commands, and render_transcript turns them back into the same bytes. Texts that should
 * parse go through parsed, texts that should not go through refusal, and the tables compare the
 * resulting structure, text or error.
 */
#include "suite/transcripts/transcript.hpp"

#include <gtest/gtest.h>

#include <string>

namespace suite {
namespace {

// For texts that must parse. An error is recorded as a failure with its text, and an empty
// transcript is returned so that the caller goes on to its own checks.
Transcript parsed(std::string_view text) {
  auto result = parse_transcript(text, "tests/golden/tarv/x.t");
  if (const auto* error = std::get_if<TranscriptError>(&result)) {
    ADD_FAILURE() << error->text();
    return {};
  }
  return std::get<Transcript>(std::move(result));
}

// For texts that must be refused. One that parses gives "parsed", which equals none of the
// expected errors, so the mismatch shows what happened.
std::string refusal(std::string_view text) {
  auto result = parse_transcript(text, "x.t");
  if (const auto* error = std::get_if<TranscriptError>(&result)) return error->text();
  return "parsed";
}

TEST(Transcript, ReadsEachKindOfLine) {
  const Transcript transcript = parsed(
      "Lists nothing.\n"
      "\n"
      "  $ tarv list\n"
      "  (empty)\n"
      "  $ cat <<EOF\n"
      "  > a\tb\n"
      "  > EOF\n"
      "  a\\tb (esc)\n"
      "Then more prose.\n"
      "  $ tarv status\n"
      "  home: @CASE_HOME@/.* (re)\n"
      "  *.txt (glob)\n"
      "  ? \\x00 (esc) (no-eol)\n"
      "  [3]\n");
  const Transcript expected{
      {
          Prose{{"Lists nothing.", ""}},
          TranscriptCommand{3, "tarv list", {}, {{4, "(empty)", ExpectedKind::Literal, false}}, {}},
          TranscriptCommand{
              5, "cat <<EOF", {"a\tb", "EOF"}, {{8, "a\\tb", ExpectedKind::Escaped, false}}, {}},
          Prose{{"Then more prose."}},
          TranscriptCommand{10,
                            "tarv status",
                            {},
                            {{11, "home: @CASE_HOME@/.*", ExpectedKind::Regex, false},
                             {12, "*.txt", ExpectedKind::Glob, false},
                             {13, "? \\x00", ExpectedKind::Escaped, true, true}},
                            StatusLine{14, 3}},
      },
      true};
  EXPECT_EQ(transcript, expected);
  const std::vector<const TranscriptCommand*> commands = transcript.commands();
  ASSERT_EQ(commands.size(), 3u);
  // The lines are joined by line feeds with none at the end; the closing EOF has to stand on a
  // line of its own to end the here-document.
  EXPECT_EQ(commands[1]->script(), "cat <<EOF\na\tb\nEOF");
  EXPECT_EQ(commands[2]->expected_status(), 3);
  // A command without a status line is expected to succeed.
  EXPECT_EQ(commands[0]->expected_status(), 0);
}

TEST(Transcript, SuffixesAreReadFromTheEndOnly) {
  // Suffixes are peeled off from the right: "a (glob) (no-eol)" loses "(no-eol)", then "(glob)",
  // and leaves "a". A suffix needs a space before it, so "(re)" right after the indent is text,
  // while a third space before "(no-eol)" makes it an empty line without a line feed. A space at
  // the end hides the suffix, as in "a (re) ".
  const struct {
    std::string line;
    ExpectedLine expected;
  } table[] = {
      {"  a (re) (no-eol)", {1, "a", ExpectedKind::Regex, true}},
      {"  a (glob) (no-eol)", {1, "a", ExpectedKind::Glob, true}},
      // With "(esc)" both orders read; before another kind, "(no-eol)" is text.
      {"  a (no-eol) (esc)", {1, "a", ExpectedKind::Escaped, true}},
      {"  a (esc) (no-eol)", {1, "a", ExpectedKind::Escaped, true, true}},
      {"  a (no-eol) (re)", {1, "a (no-eol)", ExpectedKind::Regex, false}},
      {"  a (esc) (esc)", {1, "a (esc)", ExpectedKind::Escaped, false}},
      // One kind at most: the one before is text.
      {"  a (glob) (re)", {1, "a (glob)", ExpectedKind::Regex, false}},
      {"  (re)", {1, "(re)", ExpectedKind::Literal, false}},
      {"  a (re) ", {1, "a (re) ", ExpectedKind::Literal, false}},
      {"   (no-eol)", {1, "", ExpectedKind::Literal, true}},
      {"  ", {1, "", ExpectedKind::Literal, false}},
      {"    $ indented deeper", {1, "  $ indented deeper", ExpectedKind::Literal, false}},
      {"  $", {1, "$", ExpectedKind::Literal, false}},
      {"  [x]", {1, "[x]", ExpectedKind::Literal, false}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.line);
    const Transcript transcript = parsed("  $ c\n" + row.line + "\n");
    const auto& command = std::get<TranscriptCommand>(transcript.blocks.at(0));
    ExpectedLine expected = row.expected;
    expected.line = 2;
    ASSERT_EQ(command.expected.size(), 1u);
    EXPECT_EQ(command.expected[0], expected);
  }
}

TEST(Transcript, RenderingGivesBackTheFileByteForByte) {
  // Each text holds a detail that a parsed form could easily lose: a missing final line feed, the
  // order of "(esc)" and "(no-eol)", spaces at a line's end, a carriage return in prose, or a byte
  // that is not UTF-8.
  const std::string table[] = {
      "",
      "\n",
      "prose without a final line feed",
      "  $ echo a\n  a",
      "  $ echo a\n  a (no-eol)\n",
      "\n\n  $ true\n\n",
      "  $ \n  $ x\n",
      "prose with\r\n\tan indent that is a tab\n one space\n",
      "  $ f\n  > \n  >   spaced  \n  [0]\n  $ g\n  [255]\n",
      "  $ f\n  [1]\nprose\n  $ g\n",
      "  $ x\n  a (esc) (no-eol)\n",
      "  $ x\n  a (no-eol) (no-eol)\n",
      "  $ x\n  trailing spaces   \n  \xff not UTF-8\n",
      "  $ x\n  a\\\\b\\x1B (esc)\n",
  };
  for (const std::string& text : table) {
    // PrintToString escapes line feeds and other control characters, so that the trace stays on
    // one line.
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(render_transcript(parsed(text)), text);
  }
}

TEST(Transcript, RefusesLinesItCannotPlaceNamingFileAndLine) {
  // The text is a std::string because the last row holds a NUL byte: it is built with its length
  // of 13, as a plain literal would end after "  $ echo a". The 20-digit status does not fit in 64
  // bits, and still has to be refused as out of range and not wrap to a small number.
  const struct {
    std::string text;
    std::string error;
  } table[] = {
      {"prose\n  output\n",
       "x.t:2: an indented line with no command above it: a command starts with \"  $ \", and "
       "prose is not indented by two spaces"},
      {"  [1]\n",
       "x.t:1: an indented line with no command above it: a command starts with "
       "\"  $ \", and prose is not indented by two spaces"},
      {"  > more\n",
       "x.t:1: a continuation line (\"  > \") must follow its command (\"  $ \") or another "
       "continuation"},
      {"  $ c\n  out\n  > more\n",
       "x.t:3: a continuation line (\"  > \") must follow its command (\"  $ \") or another "
       "continuation"},
      {"  $ c\nprose\n  > more\n",
       "x.t:3: a continuation line (\"  > \") must follow its command (\"  $ \") or another "
       "continuation"},
      {"  $ c\n  [1]\n  out\n",
       "x.t:3: output after the exit status of the command on line 1: the status comes last"},
      {"  $ c\n  [1]\n  [2]\n",
       "x.t:3: output after the exit status of the command on line 1: the status comes last"},
      {"  $ c\n  [256]\n", "x.t:2: exit status 256 is out of range: a status is 0 to 255"},
      {"  $ c\n  [99999999999999999999]\n",
       "x.t:2: exit status 99999999999999999999 is out of range: a status is 0 to 255"},
      {"  $ c\n  [01]\n", "x.t:2: write the exit status without leading zeros"},
      {"  $ c\n  a (no-eol)\n  b\n",
       "x.t:3: output after a line marked (no-eol) on line 2: only a command's last output line "
       "can lack its line feed"},
      {"  $ c\n  a\\q (esc)\n",
       "x.t:2: unknown escape \\q: the escapes are \\t, \\r, \\xNN and \\\\"},
      {"  $ c\n  a( (re)\n", "x.t:2: invalid regular expression: missing ): a("},
      {"  $ echo a\r\n",
       "x.t:1: a carriage return in an indented line (CRLF line ends?): write one as \\r on an "
       "(esc) line"},
      {std::string("  $ echo a\0b\n", 13),
       "x.t:1: a NUL byte in a command, which bash cannot take"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.text));
    EXPECT_EQ(refusal(row.text), row.error);
  }
}

}  // namespace
}  // namespace suite
