#pragma once

#include <string>
#include <string_view>

namespace runner {

/// `text` as a JSON string literal, quotes included; invalid UTF-8 becomes U+FFFD first.
std::string json_string(std::string_view text);

/// `text` as the inside of a double-quoted XML attribute value; stays on one line.
std::string xml_attribute(std::string_view text);

/// `bytes` as XML element content: CDATA sections joined by line-break character references.
std::string xml_cdata(std::string_view bytes);

}  // namespace runner
