#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "runner/core/records.hpp"

// The timings file: UTF-8 JSON Lines, one object per case, {"name":<string>,"ms":<number>}.

namespace runner {

/// Reads the timings file at `path`, all of it at once: the durations it gives, or why it cannot
/// be used, as one line: `cannot read <path>: <kind> (os error <n>): <message>`, or
/// `<path>:<line>: <what is wrong>` (`parse_timings`).
std::variant<CaseTimings, std::string> read_timings_file(const std::string& path);

/// Reads the text of the timings file `file` names: one JSON object per line with the keys
/// "name" (a string) and "ms" (a non-negative number, a fraction kept) in either order, any
/// other key's value a string, number, true, false or null (and ignored); JSON whitespace
/// anywhere and blank lines are accepted. Anything else is refused as
/// `<file>:<line>: <what is wrong>`: text that is not UTF-8, a line that is not such an object,
/// a name given twice.
std::variant<CaseTimings, std::string> parse_timings(std::string_view text,
                                                     const std::string& file);

}  // namespace runner
