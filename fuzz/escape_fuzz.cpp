// Every escaper must produce text that a strict reader turns back into the lossy-decoded input
// (after replacing the characters XML cannot carry), without raw line breaks or control bytes
// and without anything that ends its context early.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runner/core/markup_escape.hpp"
#include "runner/core/utf8.hpp"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void require(bool holds) {
  if (!holds) std::abort();
}

/// The code point of four hexadecimal digits, aborting on anything else.
char32_t hex4(std::string_view text, std::size_t at) {
  require(at + 4 <= text.size());
  char32_t value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      std::abort();
    }
    value = value * 16 + static_cast<char32_t>(digit);
  }
  return value;
}

/// Decodes a complete JSON string literal, rejecting anything a strict reader would.
std::string json_decode(std::string_view literal) {
  require(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"');
  const std::string_view body = literal.substr(1, literal.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto byte = static_cast<unsigned char>(body[i]);
    require(byte >= 0x20 && byte != '"');
    if (byte != '\\') {
      out += body[i];
      continue;
    }
    require(++i < body.size());
    switch (body[i]) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        char32_t c = hex4(body, i + 1);
        i += 4;
        if (c >= 0xD800 && c <= 0xDBFF) {
          require(body.substr(i + 1, 2) == "\\u");
          const char32_t low = hex4(body, i + 3);
          require(low >= 0xDC00 && low <= 0xDFFF);
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        } else {
          require(c < 0xDC00 || c > 0xDFFF);
        }
        runner::append_utf8(out, c);
        break;
      }
      default:
        std::abort();
    }
  }
  return out;
}

/// Decodes one XML reference starting at text[at] ('&'), appending its character; returns its
/// length. Only the predefined entities and the three references the escapers use are known.
std::size_t xml_reference(std::string_view text, std::size_t at, std::string& out) {
  static constexpr std::pair<std::string_view, char> kReferences[] = {
      {"&amp;", '&'},   {"&lt;", '<'},   {"&gt;", '>'},   {"&quot;", '"'},
      {"&apos;", '\''}, {"&#xA;", '\n'}, {"&#xD;", '\r'}, {"&#x9;", '\t'},
  };
  for (const auto& [reference, c] : kReferences) {
    if (text.substr(at).starts_with(reference)) {
      out += c;
      return reference.size();
    }
  }
  std::abort();
}

/// Decodes the inside of a double-quoted attribute value.
std::string xml_attribute_decode(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size();) {
    const char c = value[i];
    require(c != '<' && c != '"' && c != '\n' && c != '\r');
    if (c == '&') {
      i += xml_reference(value, i, out);
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

/// Decodes element content made of CDATA sections, references and plain characters.
std::string xml_content_decode(std::string_view content) {
  constexpr std::string_view kOpen = "<![CDATA[";
  constexpr std::string_view kClose = "]]>";
  std::string out;
  for (std::size_t i = 0; i < content.size();) {
    if (content.substr(i).starts_with(kOpen)) {
      const std::size_t start = i + kOpen.size();
      const std::size_t end = content.find(kClose, start);
      require(end != std::string_view::npos);
      out += content.substr(start, end - start);
      i = end + kClose.size();
    } else if (content[i] == '&') {
      i += xml_reference(content, i, out);
    } else {
      require(content[i] != '<' && !content.substr(i).starts_with(kClose));
      out += content[i++];
    }
  }
  return out;
}

/// Decodes valid UTF-8 and replaces the characters XML 1.0 does not allow with U+FFFD.
std::string xml_mended(std::string_view valid) {
  std::string out;
  for (std::size_t i = 0; i < valid.size();) {
    const auto lead = static_cast<unsigned char>(valid[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    }
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    if (allowed) {
      out += valid.substr(i, length);
    } else {
      out += kReplacement;
    }
    i += length;
  }
  return out;
}

bool has_raw_control(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string text = runner::utf8_lossy(input);
  const std::string xml_text = xml_mended(text);

  const std::string json = runner::json_string(input);
  require(runner::is_valid_utf8(json));
  require(!has_raw_control(json));
  require(json_decode(json) == text);

  const std::string attribute = runner::xml_attribute(input);
  require(runner::is_valid_utf8(attribute));
  // Readers turn a raw tab or line break in an attribute into a space, so none may be left.
  require(attribute.find_first_of("\t\n\r<\"") == std::string::npos);
  require(xml_mended(attribute) == attribute);
  require(xml_attribute_decode(attribute) == xml_text);

  const std::string cdata = runner::xml_cdata(input);
  require(runner::is_valid_utf8(cdata));
  require(cdata.find_first_of("\n\r") == std::string::npos);
  require(cdata.find("<?") == std::string::npos);
  require(cdata.starts_with("<![CDATA[") && cdata.ends_with("]]>"));
  require(xml_mended(cdata) == cdata);
  require(xml_content_decode(cdata) == xml_text);
  return 0;
}
