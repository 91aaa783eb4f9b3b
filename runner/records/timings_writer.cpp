/*
 * Merges the latest recorded durations into the timings file on disk and replaces that file whole.
 * The old text is read and parsed first, then each known case's rounded duration is weighed
 * against its old value, and the resulting map is turned to text and renamed into place. Small
 * timing noise thus leaves a case's value as it was.
 */
#include "runner/records/timings_writer.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/markup_escape.hpp"
#include "runner/core/temporary_file.hpp"
#include "runner/records/case_record.hpp"
#include "runner/records/timings_reader.hpp"

namespace runner {
namespace {

constexpr std::string_view kNameKey = "{\"name\":";
constexpr std::string_view kMsKey = ",\"ms\":";

// The file's bytes; none when there is no file yet.
std::optional<std::string> previous_text(const std::filesystem::path& file) {
  FileDescriptor previous = FileDescriptor::try_open_at(AT_FDCWD, file.c_str(), O_RDONLY);
  if (!previous.is_open()) {
    // Only a missing file counts as no previous timings. Any other failure, such as denied
    // permission, throws, since going on would replace a file whose values were never read.
    if (errno == ENOENT) return std::nullopt;
    throw_io_error("cannot open " + file.string());
  }
  return previous.read_to_end("cannot read " + file.string());
}

}  // namespace

std::uint64_t rounded_ms(Duration duration) {
  const double ms = std::max(0.0, static_cast<double>(duration.count()) / 1e6);
  // Below 100 the plain rounding is enough, and it keeps zero away from log10, which has no finite
  // result there.
  if (ms < 100) return static_cast<std::uint64_t>(std::llround(ms));
  // For 1234 ms, log10 floors to 3, so the step is 10^2 = 100; 12.34 steps round to 12, giving
  // 1200.
  const double step = std::pow(10.0, std::floor(std::log10(ms)) - 1);
  return static_cast<std::uint64_t>(std::llround(std::round(ms / step) * step));
}

bool keeps_previous(std::uint64_t previous, std::uint64_t current) {
  const std::uint64_t low = std::min(previous, current);
  const std::uint64_t high = std::max(previous, current);
  // The fixed allowance serves short cases: 2 against 7 is kept though the ratio is 3.5. For long
  // ones the factor decides: 1000 against 1500 is kept, against 1600 replaced.
  return high - low <= kTimingsKeepMs ||
         static_cast<double>(high) <= kTimingsKeepFactor * static_cast<double>(low);
}

Timings updated_timings(const Timings& previous, const RecordBook& book,
                        std::span<const std::string> known) {
  Timings timings;
  for (const std::string& name : known) {
    const auto before = previous.find(name);
    const std::optional<RecordFields> latest = book.latest(name);
    // Only the latest record counts: if it was ignored or interrupted, an earlier timed one is not
    // sought.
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

std::variant<Timings, std::string> parse_previous_timings(std::string_view text,
                                                          const std::string& file) {
  std::variant<CaseTimings, std::string> read = parse_timings(text, file);
  if (std::string* refused = std::get_if<std::string>(&read)) return std::move(*refused);
  Timings timings;
  for (const auto& [name, ms] : std::get<CaseTimings>(read).milliseconds) {
    // A fraction is accepted here, so 12.5 becomes 13.
    timings.emplace(name, static_cast<std::uint64_t>(std::llround(ms)));
  }
  return timings;
}

std::optional<std::string> write_timings_file(const std::filesystem::path& file,
                                              const RecordBook& book,
                                              std::span<const std::string> known) {
  Timings previous;
  if (const std::optional<std::string> text = previous_text(file)) {
    auto parsed = parse_previous_timings(*text, file.string());
    // Returning before the temporary file is created leaves the refused file untouched.
    if (const std::string* refused = std::get_if<std::string>(&parsed)) return *refused;
    previous = std::get<Timings>(std::move(parsed));
  }
  const std::string text = timings_text(updated_timings(previous, book, known));
  TemporaryFile written(file, 0644, "cannot create a file beside " + file.string() + ": ");
  write_all(written.fd(), text, "cannot write " + written.path().string());
  written.rename_onto_target("cannot write " + written.path().string());
  return std::nullopt;
}

}  // namespace runner
