#include "runner/core/markup_escape.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "runner/core/utf8.hpp"

namespace runner {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t found = text.find(from); found != std::string::npos;
       found = text.find(from, start)) {
    out.append(text, start, found - start);
    out += to;
    start = found + from.size();
  }
  out.append(text, start);
  text = std::move(out);
}

void append_json_byte(std::string& out, char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      break;
  }
  const auto byte = static_cast<std::uint8_t>(c);
  if (byte < 0x20 || byte == 0x7F) {
    constexpr std::string_view kHex = "0123456789abcdef";
    out += "\\u00";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
    return;
  }
  out += c;
}

/// Replaces every character that XML 1.0 does not allow (C0 controls other than tab, line
/// feed and carriage return; U+FFFE and U+FFFF) with U+FFFD. A document holding one, even
/// inside CDATA, is not well-formed and strict readers reject all of it. `text` must be valid
/// UTF-8.
std::string xml_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
      out += kReplacementCharacter;
    } else if (text.substr(i, 3) == "\xEF\xBF\xBE" || text.substr(i, 3) == "\xEF\xBF\xBF") {
      out += kReplacementCharacter;
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

/// One line's text made safe inside a CDATA section: a terminator is split across two
/// sections, and so is "<?" for readers that look for processing instructions anywhere.
std::string cdata_segment(std::string_view line) {
  std::string text(line);
  replace_all(text, "]]>", "]]]]><![CDATA[>");
  replace_all(text, "<?", "<]]><![CDATA[?");
  return text;
}

std::string_view line_break_reference(char c) { return c == '\n' ? "&#xA;" : "&#xD;"; }

}  // namespace

std::string json_string(std::string_view text) {
  const std::string valid = utf8_lossy(text);
  std::string out;
  out.reserve(valid.size() + 2);
  out += '"';
  for (const char c : valid) append_json_byte(out, c);
  out += '"';
  return out;
}

std::string xml_attribute(std::string_view text) {
  std::string out;
  for (const char c : xml_characters(utf8_lossy(text))) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\n':
        out += "&#xA;";
        break;
      // Readers turn a raw carriage return or tab in an attribute into a space; the
      // references keep the value as it was.
      case '\r':
        out += "&#xD;";
        break;
      case '\t':
        out += "&#x9;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string xml_cdata(std::string_view bytes) {
  // Line breaks leave the sections as character references, so the document stays on one
  // line; readers would also turn a raw carriage return into a line feed. A section between
  // two consecutive breaks would be empty and is left out; the first and the last stay.
  // Building the sections directly, instead of deleting empty ones from the joined text
  // afterwards, keeps output that itself holds "<![CDATA[" before a line break intact.
  const std::string text = xml_characters(utf8_lossy(bytes));
  constexpr std::string_view kBreaks = "\r\n";
  std::string out = "<![CDATA[";
  bool open = true;
  std::size_t start = 0;
  for (std::size_t brk = text.find_first_of(kBreaks); brk != std::string::npos;
       brk = text.find_first_of(kBreaks, start)) {
    if (open) {
      out += cdata_segment(std::string_view(text).substr(start, brk - start));
      out += "]]>";
    }
    out += line_break_reference(text[brk]);
    start = brk + 1;
    open = text.find_first_of(kBreaks, start) != start;
    if (open) out += "<![CDATA[";
  }
  out += cdata_segment(std::string_view(text).substr(start));
  out += "]]>";
  return out;
}

}  // namespace runner
