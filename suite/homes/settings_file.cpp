#include "suite/homes/settings_file.hpp"

#include "runner/core/markup_escape.hpp"

namespace suite {

std::string settings_json(std::string_view tool_text) {
  // A path may hold a quote or a backslash on some systems; escaping keeps the file valid
  // JSON whatever the checkout's location.
  const std::string tool = runner::json_string(tool_text);
  const std::string live = runner::json_string(std::string(tool_text) + " live");
  return R"({"env":{"TARV":)" + tool + R"(,"LIVE":)" + live + R"(},"hooks":{}})";
}

}  // namespace suite
