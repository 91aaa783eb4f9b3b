#pragma once

#include <string>
#include <string_view>

namespace suite {

/// The outside tool's settings, written compactly:
/// {"env":{"TARV":"<tool>","LIVE":"<tool> live"},"hooks":{}} with `tool_text` JSON-escaped.
std::string settings_json(std::string_view tool_text);

/// `text` as the inside of a JSON string: quote, backslash and control characters escaped.
std::string json_escape(std::string_view text);

}  // namespace suite
