#include "runner/records/timings_writer.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/markup_escape.hpp"
#include "runner/core/temporary_file.hpp"
#include "runner/core/utf8.hpp"
#include "runner/records/case_record.hpp"

namespace runner {
namespace {

constexpr std::string_view kNameKey = "{\"name\":";
constexpr std::string_view kMsKey = ",\"ms\":";

std::optional<std::uint32_t> hex4(std::string_view& text) {
  std::uint32_t value = 0;
  if (text.size() < 4) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + 4, value, 16);
  if (error != std::errc() || end != text.data() + 4) return std::nullopt;
  text.remove_prefix(4);
  return value;
}

// The code point of a `\u` escape whose four digits start `text`, a surrogate pair joined.
std::optional<std::uint32_t> escaped_code_point(std::string_view& text) {
  const std::optional<std::uint32_t> high = hex4(text);
  if (!high || (*high >= 0xDC00 && *high < 0xE000)) return std::nullopt;
  if (*high < 0xD800 || *high >= 0xDC00) return high;
  if (!text.starts_with("\\u")) return std::nullopt;
  text.remove_prefix(2);
  const std::optional<std::uint32_t> low = hex4(text);
  if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
  return 0x10000 + ((*high - 0xD800) << 10) + (*low - 0xDC00);
}

// Takes a JSON string literal off the front of `text`; none when it does not read.
std::optional<std::string> take_json_string(std::string_view& text) {
  if (!text.starts_with('"')) return std::nullopt;
  text.remove_prefix(1);
  std::string value;
  while (!text.empty()) {
    const char c = text.front();
    text.remove_prefix(1);
    if (c == '"') return value;
    if (c != '\\') {
      value += c;
      continue;
    }
    if (text.empty()) return std::nullopt;
    const char escape = text.front();
    text.remove_prefix(1);
    constexpr std::string_view kFrom = "\"\\/bfnrt";
    constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
    if (const std::size_t at = kFrom.find(escape); at != std::string_view::npos) {
      value += kTo[at];
    } else if (escape == 'u') {
      const std::optional<std::uint32_t> code = escaped_code_point(text);
      if (!code) return std::nullopt;
      append_utf8(value, static_cast<char32_t>(*code));
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, std::uint64_t>> written_line(std::string_view line) {
  if (!line.starts_with(kNameKey)) return std::nullopt;
  line.remove_prefix(kNameKey.size());
  std::optional<std::string> name = take_json_string(line);
  if (!name || !line.starts_with(kMsKey) || !line.ends_with('}')) return std::nullopt;
  line.remove_prefix(kMsKey.size());
  line.remove_suffix(1);
  std::uint64_t ms = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), ms);
  if (error != std::errc() || end != line.data() + line.size() || line.empty()) {
    return std::nullopt;
  }
  return std::pair{std::move(*name), ms};
}

// The file's bytes; none when there is no file yet.
std::optional<std::string> previous_text(const std::filesystem::path& file) {
  FileDescriptor previous = FileDescriptor::try_open_at(AT_FDCWD, file.c_str(), O_RDONLY);
  if (!previous.is_open()) {
    if (errno == ENOENT) return std::nullopt;
    throw_io_error("cannot open " + file.string());
  }
  return previous.read_to_end("cannot read " + file.string());
}

}  // namespace

std::uint64_t rounded_ms(Duration duration) {
  const double ms = std::max(0.0, static_cast<double>(duration.count()) / 1e6);
  if (ms < 100) return static_cast<std::uint64_t>(std::llround(ms));
  const double step = std::pow(10.0, std::floor(std::log10(ms)) - 1);
  return static_cast<std::uint64_t>(std::llround(std::round(ms / step) * step));
}

bool keeps_previous(std::uint64_t previous, std::uint64_t current) {
  const std::uint64_t low = std::min(previous, current);
  const std::uint64_t high = std::max(previous, current);
  return high - low <= kTimingsKeepMs ||
         static_cast<double>(high) <= kTimingsKeepFactor * static_cast<double>(low);
}

Timings updated_timings(const Timings& previous, const RecordBook& book,
                        std::span<const std::string> known) {
  Timings timings;
  for (const std::string& name : known) {
    const auto before = previous.find(name);
    const std::optional<RecordFields> latest = book.latest(name);
    const bool timed = latest && latest->outcome != RecordedOutcome::Ignored &&
                       latest->outcome != RecordedOutcome::Interrupted;
    if (!timed) {
      if (before != previous.end()) timings.emplace(name, before->second);
      continue;
    }
    const std::uint64_t now = rounded_ms(latest->duration);
    const bool keep = before != previous.end() && keeps_previous(before->second, now);
    timings[name] = keep ? before->second : now;
  }
  return timings;
}

std::string timings_text(const Timings& timings) {
  std::string text;
  for (const auto& [name, ms] : timings) {
    text += kNameKey;
    text += json_string(name);
    text += kMsKey;
    text += std::to_string(ms);
    text += "}\n";
  }
  return text;
}

std::variant<Timings, std::string> parse_written_timings(std::string_view text) {
  Timings timings;
  std::size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) continue;
    auto parsed = written_line(line);
    if (!parsed) {
      return std::to_string(line_number) + ": not a line as the timings writer writes it";
    }
    timings[std::move(parsed->first)] = parsed->second;
  }
  return timings;
}

std::optional<std::string> write_timings_file(const std::filesystem::path& file,
                                              const RecordBook& book,
                                              std::span<const std::string> known) {
  Timings previous;
  if (const std::optional<std::string> text = previous_text(file)) {
    auto parsed = parse_written_timings(*text);
    if (const std::string* refused = std::get_if<std::string>(&parsed)) {
      return file.string() + ":" + *refused;
    }
    previous = std::get<Timings>(std::move(parsed));
  }
  const std::string text = timings_text(updated_timings(previous, book, known));
  TemporaryFile written(file, 0644, "cannot create a file beside " + file.string() + ": ");
  write_all(written.fd(), text, "cannot write " + written.path().string());
  written.rename_onto_target("cannot write " + written.path().string());
  return std::nullopt;
}

}  // namespace runner
