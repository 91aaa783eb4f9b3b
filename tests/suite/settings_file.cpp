#include "tests/suite/settings_file.hpp"

#include <cstdio>

namespace suite {

std::string json_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[7];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string settings_json(std::string_view tool_text) {
  // A path may hold a quote or a backslash on some systems; escaping keeps the file valid
  // JSON whatever the checkout's location.
  const std::string tool = json_escape(tool_text);
  return R"({"env":{"TARV":")" + tool + R"(","LIVE":")" + tool + R"( live"},"hooks":{}})";
}

}  // namespace suite
