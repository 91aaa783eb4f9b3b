/*
 * Works out the path of the records directory from the settings and the executable's path, without
 * creating it.
 */
#include "runner/records/records_place.hpp"

namespace runner {

std::optional<std::filesystem::path> records_directory(const RecordsSettings& settings,
                                                       const std::filesystem::path& executable) {
  if (settings.directory) return std::filesystem::path(*settings.directory);
  // Comes after the named directory, which needs no executable; an empty path would otherwise
  // yield a bare `.records`.
  if (executable.empty()) return std::nullopt;
  const std::string name = executable.filename().string() + ".records";
  if (settings.undeclared_outputs)
    return std::filesystem::path(*settings.undeclared_outputs) / name;
  return executable.parent_path() / name;
}

}  // namespace runner
