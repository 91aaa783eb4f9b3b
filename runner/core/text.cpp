#include "runner/core/text.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <system_error>

namespace runner {

std::size_t utf8_lead_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

/// Length of the well-formed sequence starting at `i`, or 0 when it is ill-formed; `subpart`
/// receives the length of the maximal ill-formed subpart to replace (at least 1).
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& subpart) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = byte(i);
  subpart = 1;
  if (lead < 0x80) return 1;
  // C0 and C1 would only spell ASCII the long way; above F4 lies nothing Unicode has.
  if (lead < 0xC2 || lead > 0xF4) return 0;
  const std::size_t needed = utf8_lead_length(lead) - 1;
  std::uint8_t low = 0x80, high = 0xBF;  // range of the first continuation byte
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  for (std::size_t k = 1; k <= needed; ++k) {
    if (i + k >= s.size()) return 0;
    const std::uint8_t c = byte(i + k);
    const bool ok = k == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
    if (!ok) return 0;
    subpart = k + 1;
  }
  return needed + 1;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  std::size_t subpart = 0;
  return sequence_length(text, at, subpart);
}

std::string hex_escape(unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  return {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
}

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
      out += kReplacement;
    } else if (text.substr(i, 3) == "\xEF\xBF\xBE" || text.substr(i, 3) == "\xEF\xBF\xBF") {
      out += kReplacement;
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

std::string digits_grouped(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

/// Benchmark figures are printed as whole nanoseconds; fractions are dropped.
std::uint64_t whole_nanoseconds(double value) {
  if (!(value > 0)) return 0;
  if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

}  // namespace

// End of the run of ASCII bytes starting at `i`. Output is mostly ASCII, and stepping over it
// without the sequence analysis keeps decoding tens of megabytes of tool output quick.
std::size_t ascii_run_end(std::string_view bytes, std::size_t i) {
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t subpart = 0;
  for (std::size_t i = 0; (i = ascii_run_end(bytes, i)) < bytes.size();) {
    const std::size_t n = sequence_length(bytes, i, subpart);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  std::size_t subpart = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    if (const std::size_t end = ascii_run_end(bytes, i); end != i) {
      out.append(bytes.substr(i, end - i));
      i = end;
      continue;
    }
    const std::size_t n = sequence_length(bytes, i, subpart);
    if (n == 0) {
      out += kReplacement;
      i += subpart;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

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

double to_seconds(Duration duration) {
  const auto count = duration.count();
  constexpr decltype(count) kPerSecond = 1'000'000'000;
  return static_cast<double>(count / kPerSecond) + static_cast<double>(count % kPerSecond) / 1e9;
}

std::string seconds_text(Duration duration, int decimals) {
  std::array<char, 400> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                          to_seconds(duration), std::chars_format::fixed, decimals);
  return error == std::errc{} ? std::string(buffer.data(), end) : std::string();
}

std::string shortest_decimal(double value) {
  if (value == 0) return "0";
  // Fixed notation without a precision gives the shortest digits that read back as the same
  // double, written out positionally; the largest double needs 309 digits, the smallest
  // about 330 characters.
  std::array<char, 400> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  return error == std::errc{} ? std::string(buffer.data(), end) : std::string();
}

std::string count_text(std::uint64_t count, std::string_view noun) {
  std::string out = std::to_string(count);
  out += ' ';
  out += noun;
  if (count != 1) out += 's';
  return out;
}

std::string bench_samples_text(const result::Bench& bench) {
  std::string median = digits_grouped(whole_nanoseconds(bench.median_ns));
  if (median.size() < 14) median.insert(0, 14 - median.size(), ' ');
  std::string out =
      median + " ns/iter (+/- " + digits_grouped(whole_nanoseconds(bench.spread_ns)) + ")";
  if (bench.mib_per_second != 0) out += " = " + std::to_string(bench.mib_per_second) + " MB/s";
  return out;
}

std::string debug_quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\0':
        quoted += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char escape[16];
          std::snprintf(escape, sizeof escape, "\\u{%x}", byte);
          quoted += escape;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

std::string shell_quote(std::string_view text) {
  std::string word = "'";
  for (const char c : text) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  word += '\'';
  return word;
}

}  // namespace runner
