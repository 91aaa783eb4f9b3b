#include "runner/core/markup_escape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace runner {
namespace {

struct EscapeRow {
  std::string input;
  std::string expected;
};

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
  const std::string alphabet = "a]><?\n";
  std::vector<std::string> texts = {""};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].size() == 5) continue;
    for (const char c : alphabet) texts.push_back(texts[i] + c);
  }
  for (const std::string& text : texts) {
    std::string expected = text;
    replace_every(expected, "]]>", "]]]]><![CDATA[>");
    replace_every(expected, "<?", "<]]><![CDATA[?");
    replace_every(expected, "\n", "]]>&#xA;<![CDATA[");
    replace_every(expected, "<![CDATA[]]>", "");
    expected = "<![CDATA[" + expected + "]]>";
    ASSERT_EQ(xml_cdata(text), expected) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace runner
