#include "suite/settings/project_paths.hpp"

#include "runner/core/utf8.hpp"
#include "suite/settings/suite_settings.hpp"

#ifndef TARV_PROJECT_DIR
#error "the build must define TARV_PROJECT_DIR as the project's source directory"
#endif

namespace suite {

std::filesystem::path project_dir() { return std::filesystem::path(TARV_PROJECT_DIR); }

std::filesystem::path default_tool_path() {
  // Executables carry no extension on this platform, so the name stays "tarv".
  return project_dir() / "target" / "debug" / "tarv";
}

std::filesystem::path tool_path() { return suite_settings().tool.value_or(default_tool_path()); }

std::string path_text(const std::filesystem::path& path) {
  return runner::utf8_lossy(path.native());
}

}  // namespace suite
