/*
 * Turns an optional tool path into an optional warning: a helper asks the file system why the path
 * cannot be executed, and its reason, if any, ends the message.
 */
#include "suite/tool_runs/tool_availability.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runner/core/quoting.hpp"

namespace suite {
namespace {

constexpr const char* kToolVariable = "TARV_BINARY";

/// Why `path` cannot be executed, or nothing when it can.
std::optional<std::string> unrunnable_reason(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);
  // A directory has to be turned away here, since its search permission would satisfy the X_OK
  // check below; a symbolic link is judged by its target, which stat follows.
  if (!S_ISREG(info.st_mode)) return std::string("not a regular file");
  if (::access(path.c_str(), X_OK) != 0) return std::strerror(errno);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unrunnable_tool_warning(
    const std::optional<std::filesystem::path>& tool) {
  if (!tool) return std::nullopt;
  const std::optional<std::string> reason = unrunnable_reason(tool->native());
  if (!reason) return std::nullopt;
  return "warning: " + std::string(kToolVariable) + " names " +
         runner::debug_quoted(tool->native()) + ", which cannot be executed: " + *reason + "\n";
}

}  // namespace suite
