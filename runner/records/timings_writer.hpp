#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "runner/core/records.hpp"
#include "runner/records/record_book.hpp"

// The timings file a run writes for committing: JSON Lines, one
// `{"name":<JSON string>,"ms":<whole number>}` per case, sorted by name in byte order. An
// unchanged suite must give an unchanged file, so durations are rounded to two significant
// digits of milliseconds, and a case keeps the value the file already holds while its new one
// stays within a factor of kTimingsKeepFactor of it, or within kTimingsKeepMs ms of it.

namespace runner {

/// Case name to whole milliseconds, in the file's order.
using Timings = std::map<std::string, std::uint64_t>;

inline constexpr double kTimingsKeepFactor = 1.5;
inline constexpr std::uint64_t kTimingsKeepMs = 5;

/// `duration` in whole milliseconds, rounded to two significant digits (1234 ms gives 1200).
std::uint64_t rounded_ms(Duration duration);

/// Whether a case whose file says `previous` ms keeps it when it now takes `current` ms.
bool keeps_previous(std::uint64_t previous, std::uint64_t current);

/// The timings to write: of the cases in `known` (the executable's cases, so a case removed from
/// the suite leaves the file), each case's latest duration in `book` unless its latest record
/// was ignored or cut short by an interrupt, measured against `previous` as above; a case the
/// book cannot time keeps its previous line.
Timings updated_timings(const Timings& previous, const RecordBook& book,
                        std::span<const std::string> known);

/// The file's text for `timings`.
std::string timings_text(const Timings& timings);

/// The timings a timings file's `text` gives (however it was written: the reader's rules),
/// each rounded to whole milliseconds, or why it does not read, as `<file>:<line>: <what>`.
std::variant<Timings, std::string> parse_previous_timings(std::string_view text,
                                                          const std::string& file);

/// Writes the timings of `book` to `file` whole (a temporary file renamed over it), merged with
/// what it holds. Answers a refusal when what it holds is no timings file, and leaves it then;
/// throws `IoError` when it cannot be read or written.
std::optional<std::string> write_timings_file(const std::filesystem::path& file,
                                              const RecordBook& book,
                                              std::span<const std::string> known);

}  // namespace runner
