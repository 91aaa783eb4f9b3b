/*
 * Checks the functions that turn text and numbers into report bytes: measuring and repairing
 * UTF-8, escaping for JSON, XML, shell and debug quotes, and formatting times, decimals, counts
 * and benchmark figures. Most tests walk a table of inputs and expected outputs. The JSON and XML
 * tables expect ill-formed bytes to be replaced as utf8_lossy replaces them. xml_cdata is also
 * compared with a slower rewrite, built from replace_every, over a complete set of short texts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runner/core/markup_escape.hpp"
#include "runner/core/number_text.hpp"
#include "runner/core/quoting.hpp"
#include "runner/core/utf8.hpp"

namespace runner {
namespace {

// EF BF BD is U+FFFD, the replacement character. F0 9F 98 before "x" is one unfinished sequence
// and gives one replacement, with the "x" kept. F4 90 80 80 would lie beyond U+10FFFF, so F4
// cannot be followed by 90 and the four bytes are replaced one by one.
TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
  struct Row {
    std::string_view input;
    std::string_view expected;
  };
  const Row rows[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      // A truncated three-byte sequence is one subpart, replaced once.
      {"\xE2\x82", "\xEF\xBF\xBD"},
      // Surrogates are ill-formed: ED A0 80 gives three replacements.
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // Overlong encodings and bytes that never start a sequence.
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF0\x9F\x98"
       "x",
       "\xEF\xBF\xBD"
       "x"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(utf8_lossy(row.input), row.expected) << testing::PrintToString(row.input);
    // Repaired text is well-formed, so an input is valid exactly when the repair leaves it
    // unchanged.
    EXPECT_EQ(is_valid_utf8(row.input), row.input == row.expected);
  }
}

// The rows own their strings because one table builds an input with the s suffix. That temporary
// would be gone before a view of it was read.
struct EscapeRow {
  std::string input;
  std::string expected;
};

// The length comes from the high bits alone and says nothing about validity: the continuation byte
// 0x80 gives 1, and 0xC0 and 0xFF, which well-formed text cannot contain, give 2 and 4. The steps
// are at 0xC0, 0xE0 and 0xF0.
TEST(Utf8LeadLength, TellsTheSequenceLengthByTheLeadBytesHighBits) {
  const struct {
    unsigned char lead;
    std::size_t length;
  } table[] = {{0x00, 1}, {'a', 1},  {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2},
               {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xFF, 4}};
  // The unary plus prints the byte as a number instead of a character.
  for (const auto& row : table) EXPECT_EQ(utf8_lead_length(row.lead), row.length) << +row.lead;
}

// Unlike utf8_lead_length, this looks at the whole sequence from the given offset. The NUL row
// states its length because a view made from the plain literal would stop at the NUL and be empty.
TEST(Utf8SequenceLength, IsTheLengthOfAWellFormedSequenceOrZero) {
  const struct {
    std::string_view text;
    std::size_t at;
    std::size_t length;
  } table[] = {
      {"a", 0, 1},
      {std::string_view("\0", 1), 0, 1},
      {"x\xC3\xA9", 1, 2},
      {"\xE2\x82\xAC", 0, 3},
      {"\xF0\x9F\x98\x80", 0, 4},
      {"\xF0\x9F\x98", 0, 0},  // cut short
      {"\xC3\xA9", 1, 0},      // a continuation byte starts nothing
      {"\xC0\xAF", 0, 0},      // overlong
      {"\xED\xA0\x80", 0, 0},  // a surrogate
      {"\xFF", 0, 0},
      {"a", 1, 0},  // past the end
  };
  for (const auto& row : table) {
    EXPECT_EQ(utf8_sequence_length(row.text, row.at), row.length)
        << testing::PrintToString(row.text) << " at " << row.at;
  }
}

TEST(HexEscape, WritesTwoLowercaseDigits) {
  EXPECT_EQ(hex_escape(0x00), "\\x00");
  EXPECT_EQ(hex_escape(0x1B), "\\x1b");
  EXPECT_EQ(hex_escape(0xFF), "\\xff");
}

TEST(JsonString, EscapesQuotesBackslashesAndControlBytesOnly) {
  using namespace std::string_literals;
  const EscapeRow rows[] = {
      {"golden_setup", R"("golden_setup")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\x01\x1b\x1f\x7f", R"("\u0001\u001b\u001f\u007f")"},
      {"nul\0byte"s, R"("nul\u0000byte")"},
      {"/ </script> \xC3\xA9 \xF0\x9F\x98\x80", "\"/ </script> \xC3\xA9 \xF0\x9F\x98\x80\""},
      // Invalid UTF-8 would make the record unreadable; it is decoded with replacements.
      {"bad \xFF\xC3", "\"bad \xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const EscapeRow& row : rows) {
    EXPECT_EQ(json_string(row.input), row.expected) << testing::PrintToString(row.input);
  }
}

// The apostrophe stays as it is, so the value has to be placed between double quotes. EF BF BE and
// EF BF BF are well-formed UTF-8 for U+FFFE and U+FFFF, but XML forbids both characters. EE 80 80
// is U+E000, which it allows.
TEST(XmlAttribute, EscapesMarkupAndKeepsTheValueOnOneLine) {
  const EscapeRow rows[] = {
      {"golden_setup", "golden_setup"},
      {R"(a&b<c>d"e'f)", "a&amp;b&lt;c&gt;d&quot;e'f"},
      {"left\nright", "left&#xA;right"},
      // Readers would turn a raw carriage return or tab into a space.
      {"a\rb\tc", "a&#xD;b&#x9;c"},
      // Characters XML 1.0 forbids anywhere become U+FFFD; DEL and astral ones are allowed.
      {"\x1b[31m\x01", "\xEF\xBF\xBD[31m\xEF\xBF\xBD"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\x7f \xF0\x9F\x98\x80 \xEE\x80\x80", "\x7f \xF0\x9F\x98\x80 \xEE\x80\x80"},
      {"bad \xFF", "bad \xEF\xBF\xBD"},
  };
  for (const EscapeRow& row : rows) {
    EXPECT_EQ(xml_attribute(row.input), row.expected) << testing::PrintToString(row.input);
  }
}

// "]]>" is cut after its brackets and "<?" after its "<", so neither pair survives inside one
// section. Line breaks become references between sections. Neighbouring breaks have no empty
// section between them, but a break at the start or end of the text leaves an empty one on that
// side.
TEST(XmlCdata, SplitsTerminatorsAndLineBreaksOutOfTheSections) {
  const EscapeRow rows[] = {
      {"", "<![CDATA[]]>"},
      {"a", "<![CDATA[a]]>"},
      {"a\n", "<![CDATA[a]]>&#xA;<![CDATA[]]>"},
      {"\n", "<![CDATA[]]>&#xA;<![CDATA[]]>"},
      {"a\n\n\nb", "<![CDATA[a]]>&#xA;&#xA;&#xA;<![CDATA[b]]>"},
      {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
      {"<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
      {"x]]>\n<?y", "<![CDATA[x]]]]><![CDATA[>]]>&#xA;<![CDATA[<]]><![CDATA[?y]]>"},
      {"a\r\nb\r", "<![CDATA[a]]>&#xD;&#xA;<![CDATA[b]]>&#xD;<![CDATA[]]>"},
      {"\x1b[0m\xFF", "<![CDATA[\xEF\xBF\xBD[0m\xEF\xBF\xBD]]>"},
      // An opening marker in the output itself stays text.
      {"literal <![CDATA[\nafter", "<![CDATA[literal <![CDATA[]]>&#xA;<![CDATA[after]]>"},
  };
  for (const EscapeRow& row : rows) {
    EXPECT_EQ(xml_cdata(row.input), row.expected) << testing::PrintToString(row.input);
  }
}

// Replaces matches from left to right in one pass. Inserted text is not searched again, so a
// replacement may contain the pattern itself, as the one for "]]>" does. The pattern must not be
// empty, or the search would stay at the same place.
void replace_every(std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    out += text.substr(start, at - start) + to;
    start = at + from.size();
  }
  text = out + text.substr(start);
}

// The sections are built directly; for every text that cannot hold an opening marker this
// gives exactly what rewriting the whole text step by step gives.
TEST(XmlCdata, MatchesStepwiseRewritingOnEveryShortText) {
  // Holds the characters of both split markers, the line break and one plain letter. Without "["
  // and "!" no text can contain an opening marker, which the last rewriting step could mistake for
  // one it had inserted.
  const std::string alphabet = "a]><?\n";
  std::vector<std::string> texts = {""};
  // The loop appends to the vector it walks, so it goes by index and reads the size anew. Texts of
  // five characters are kept but not extended, which ends it after 1 + 6 + 36 + 216 + 1296 + 7776
  // = 9331 texts.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].size() == 5) continue;
    for (const char c : alphabet) texts.push_back(texts[i] + c);
  }
  for (const std::string& text : texts) {
    std::string expected = text;
    // Terminators are split first because the later steps insert "]]>" themselves. Empty sections
    // go before the outer markers are added, so those at the ends stay: "\n" becomes
    // "]]>&#xA;<![CDATA[" and, once wrapped, has an empty section on both sides.
    replace_every(expected, "]]>", "]]]]><![CDATA[>");
    replace_every(expected, "<?", "<]]><![CDATA[?");
    replace_every(expected, "\n", "]]>&#xA;<![CDATA[");
    replace_every(expected, "<![CDATA[]]>", "");
    expected = "<![CDATA[" + expected + "]]>";
    ASSERT_EQ(xml_cdata(text), expected) << testing::PrintToString(text);
  }
}

// Rounding carries into the whole seconds: 999,999,999 ns gives 1.000. At two decimals, 12.345 s
// goes up to 12.35.
TEST(SecondsText, RoundsToTheGivenDecimals) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  EXPECT_EQ(seconds_text(Duration::zero(), 3), "0.000");
  EXPECT_EQ(seconds_text(milliseconds(4), 3), "0.004");
  EXPECT_EQ(seconds_text(Duration(999'999'999), 3), "1.000");
  EXPECT_EQ(seconds_text(seconds(61), 3), "61.000");
  EXPECT_EQ(seconds_text(milliseconds(842), 2), "0.84");
  EXPECT_EQ(seconds_text(milliseconds(12'345), 2), "12.35");
}

// 0.1 + 0.2 needs all its 17 digits, since a shorter text would read back as another double. Large
// and small values are written out with zeros where other notations would use an exponent.
TEST(ShortestDecimal, WritesShortestRoundTripDigitsWithoutExponent) {
  const std::pair<double, std::string_view> rows[] = {
      {0.0, "0"},
      {2.0, "2"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {0.0412, "0.0412"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-9, "0.000000001"},
      {1.5e9, "1500000000"},
      {1e21, "1000000000000000000000"},
      {123456.789, "123456.789"},
  };
  for (const auto& [value, expected] : rows) EXPECT_EQ(shortest_decimal(value), expected);
  EXPECT_EQ(shortest_decimal(to_seconds(std::chrono::milliseconds(3))), "0.003");
  EXPECT_EQ(shortest_decimal(to_seconds(Duration(1'000'000'001))), "1.000000001");
}

// The first three values are the smallest subnormal, the smallest normal and the largest finite
// double. The last literal is 2^53 + 1, which a double cannot hold, so the text has to match the
// rounded value.
TEST(ShortestDecimal, ReadsBackAsTheSameDoubleAtTheExtremes) {
  for (const double value : {5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                             0.000123456789012345678, 9007199254740993.0}) {
    const std::string text = shortest_decimal(value);
    // strtod accepts exponents too, so the round trip alone would not notice one.
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
  EXPECT_EQ(shortest_decimal(5e-324), "0." + std::string(323, '0') + "5");
}

TEST(CountText, UsesTheSingularOnlyForOne) {
  EXPECT_EQ(count_text(0, "test"), "0 tests");
  EXPECT_EQ(count_text(1, "test"), "1 test");
  EXPECT_EQ(count_text(2, "benchmark"), "2 benchmarks");
}

// The median is padded to 14 characters: 1,234,567 has nine and gets five spaces. Its fraction is
// dropped, not rounded, and a longer number widens the column. The throughput appears when the
// fourth figure is not zero.
TEST(BenchSamplesText, GroupsThousandsAndRightAlignsTheMedian) {
  EXPECT_EQ(bench_samples_text({1'234'567.8, 12'345, 0, 0}), "     1,234,567 ns/iter (+/- 12,345)");
  EXPECT_EQ(bench_samples_text({12, 0, 0, 250}), "            12 ns/iter (+/- 0) = 250 MB/s");
  EXPECT_EQ(bench_samples_text({123'456'789'012'345, 1000, 0, 0}),
            "123,456,789,012,345 ns/iter (+/- 1,000)");
}

// An apostrophe cannot stand inside single quotes, so the quote is closed, \' is written and the
// quote is reopened. "$" and backticks have no effect in there, and an empty text still yields one
// word.
TEST(ShellQuote, MakesOneWordOfAnyText) {
  EXPECT_EQ(shell_quote("/p/target/debug/tarv"), "'/p/target/debug/tarv'");
  EXPECT_EQ(shell_quote("/my proj/it's $HOME`x`"), R"('/my proj/it'\''s $HOME`x`')");
  EXPECT_EQ(shell_quote(""), "''");
}

TEST(DebugQuoted, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(debug_quoted("a\"b\\c\r\n\t\x01\x7f é"), R"("a\"b\\c\r\n\t\u{1}\u{7f} é")");
}

}  // namespace
}  // namespace runner
