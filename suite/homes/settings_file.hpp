#pragma once

#include <string>
#include <string_view>

namespace suite {

/// The outside tool's settings, written compactly:
/// {"env":{"TARV":"<tool>","LIVE":"<tool> live"},"hooks":{}} with `tool_text` JSON-escaped.
std::string settings_json(std::string_view tool_text);

}  // namespace suite
