/*
 * Works out where the project and its tool are and turns paths into portable text. The project
 * directory is a build-time constant, while the tool path can be replaced through the environment.
 */
#include "tests/golden_tarv/project_paths.hpp"

#include <algorithm>

#include "runner/core/text.hpp"

#ifndef TARV_PROJECT_DIR
#error "the build must define TARV_PROJECT_DIR as the project's source directory"
#endif

namespace suite {

std::filesystem::path project_dir() { return std::filesystem::path(TARV_PROJECT_DIR); }

std::filesystem::path default_tool_path() {
  // Executables carry no extension on this platform, so the name stays "tarv".
  return project_dir() / "target" / "debug" / "tarv";
}

std::filesystem::path tool_path(const runner::EnvLookup& env) {
  if (std::optional<std::string> value = env("TARV_BINARY")) return std::filesystem::path(*value);
  return default_tool_path();
}

std::string forward_slash_text(const std::filesystem::path& path) {
  // After this step the text is valid UTF-8, where a backslash byte is never part of a longer
  // character, so replacing single bytes can't damage one.
  std::string text = runner::utf8_lossy(path.native());
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

}  // namespace suite
