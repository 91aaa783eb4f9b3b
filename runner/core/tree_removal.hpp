#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace runner {

/// What a removal could not remove: the first few entries with the system's reason, and how
/// many there were in all.
struct RemovalReport {
  struct Leftover {
    std::string path;
    std::string reason;
  };
  std::vector<Leftover> named;
  std::size_t count = 0;

  /// Whether everything was removed.
  bool complete() const { return count == 0; }
};

/// Entries a report names at most; the rest are only counted.
inline constexpr std::size_t kNamedLeftovers = 10;

/// Removes `path` and everything below it. Never follows a symbolic link (a link is removed,
/// never its target), works down any depth without recursion and with a handful of descriptors,
/// and gives a directory in the tree the owner's read, write and search permission where it
/// lacks them. Never crosses into another file system, nor another mount of the same one: a
/// directory mounted in the tree is left with all it holds and named. What vanishes meanwhile
/// counts as removed.
RemovalReport remove_tree(const std::filesystem::path& path);

/// Called with the path of each directory below the root that the removal has emptied, just
/// before it steps back up to remove it: the moment another process may move the directory.
using BeforeLeaving = std::function<void(const std::filesystem::path&)>;

/// As `remove_tree(path)`, calling `before_leaving` as it goes; the seam for its tests.
RemovalReport remove_tree(const std::filesystem::path& path, const BeforeLeaving& before_leaving);

/// The warning lines that name what `report` left: one per named entry, then one that counts
/// the others.
std::string leftover_lines(const RemovalReport& report);

}  // namespace runner
