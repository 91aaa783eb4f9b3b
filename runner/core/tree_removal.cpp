#include "runner/core/tree_removal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "runner/core/directory_listing.hpp"
#include "runner/core/file_descriptor.hpp"
#include "runner/core/owner_access.hpp"

namespace runner {
namespace {

constexpr mode_t kOwnerAccess = S_IRWXU;
/// Paths longer than this are shown with their middle left out: a deep tree's are endless.
constexpr std::size_t kShownPathBytes = 400;

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const Identity&, const Identity&) = default;
};

/// The mount a file lies on: its device, and the kernel's mount id where the kernel reports one,
/// which also tells apart a bind mount of a directory of the same file system.
struct Mount {
  dev_t device = 0;
  std::optional<std::uint64_t> mount_id;

  bool same_as(const Mount& other) const {
    if (device != other.device) return false;
    return !mount_id || !other.mount_id || *mount_id == *other.mount_id;
  }
};

/// The mount of `name` below `dir` (of `dir` itself when `name` is empty), without following a
/// final link; a mount point gives the mount on it.
std::optional<Mount> mount_of(int dir, const char* name) {
  struct statx info {};
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name == '\0' ? AT_EMPTY_PATH : 0);
  if (statx(dir, name, flags, STATX_MNT_ID, &info) != 0) return std::nullopt;
  Mount mount{makedev(info.stx_dev_major, info.stx_dev_minor), std::nullopt};
  if ((info.stx_mask & STATX_MNT_ID) != 0) mount.mount_id = info.stx_mnt_id;
  return mount;
}

std::optional<Identity> identity_of(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  return Identity{info.st_dev, info.st_ino};
}

// A directory that cannot even be opened for reading is reached without following a link
// through an O_PATH descriptor, whose /proc entry names that very directory.
void grant_owner_access_unopened(int parent, const char* name) {
  const FileDescriptor path_only =
      FileDescriptor::try_open_at(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW);
  struct stat info {};
  if (!path_only.is_open() || fstat(path_only.get(), &info) != 0) return;
  const std::string proc_path = "/proc/self/fd/" + std::to_string(path_only.get());
  chmod(proc_path.c_str(), (info.st_mode & 07777) | kOwnerAccess);
}

/// The real directory `name` below `parent` (never a link), open for listing and with the
/// owner's access; not open when it cannot be had (errno tells why).
FileDescriptor open_directory(int parent, const char* name) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
  FileDescriptor dir = FileDescriptor::try_open_at(parent, name, kFlags);
  if (!dir.is_open() && errno == EACCES) {
    grant_owner_access_unopened(parent, name);
    dir = FileDescriptor::try_open_at(parent, name, kFlags);
  }
  // A directory the tool left without the owner's access (mode 000 or 555, a home made 000) is
  // given it: the tree is the run's own, and nothing else is changed.
  if (dir.is_open()) grant_owner_access(dir.get(), kOwnerAccess);
  return dir;
}

/// The names in the directory open at `dir`; errno is left non-zero when listing failed.
std::vector<std::string> entry_names(int dir) {
  std::vector<std::string> names;
  DirectoryListing listing = DirectoryListing::of_descriptor(dir);
  while (const char* name = listing.next()) names.emplace_back(name);
  return names;
}

enum class Unlinked { Removed, IsDirectory, Failed };

/// Removes `name` below `dir` unless it is a real directory; a link is removed as it is.
Unlinked unlink_entry(int dir, const char* name) {
  if (unlinkat(dir, name, 0) == 0 || errno == ENOENT) return Unlinked::Removed;
  return errno == EISDIR ? Unlinked::IsDirectory : Unlinked::Failed;
}

std::string shown_path(std::string path) {
  if (path.size() <= kShownPathBytes) return path;
  const std::size_t half = kShownPathBytes / 2;
  return path.substr(0, half) + "..." + path.substr(path.size() - half);
}

// Depth first, holding one descriptor for the directory being emptied: going down opens a
// child by name, going up opens ".." and checks it is the directory that was left, so a tree
// moved meanwhile is never followed elsewhere.
class TreeRemoval {
 public:
  TreeRemoval(const std::filesystem::path& root, const BeforeLeaving& before_leaving)
      : root_(root), before_leaving_(before_leaving) {}

  RemovalReport run() {
    const std::filesystem::path parent = root_.has_parent_path() ? root_.parent_path() : ".";
    above_ = FileDescriptor::try_open_at(AT_FDCWD, parent.c_str(), O_PATH | O_DIRECTORY);
    if (!above_.is_open()) {
      fail_at_root(errno);
      return std::move(report_);
    }
    home_mount_ = mount_of(above_.get(), "");
    if (!home_mount_) {
      fail_at_root(errno);
      return std::move(report_);
    }
    const std::string name = root_.filename().string();
    switch (unlink_entry(above_.get(), name.c_str())) {
      case Unlinked::Removed:
        return std::move(report_);
      case Unlinked::Failed:
        fail_at_root(errno);
        return std::move(report_);
      case Unlinked::IsDirectory:
        break;
    }
    enter(above_.get(), name);
    while (!levels_.empty()) step();
    return std::move(report_);
  }

 private:
  struct Level {
    std::string name;
    Identity identity;
    std::vector<std::string> pending;
  };

  void step() {
    Level& top = levels_.back();
    if (top.pending.empty()) {
      leave();
      return;
    }
    const std::string name = std::move(top.pending.back());
    top.pending.pop_back();
    switch (unlink_entry(current_.get(), name.c_str())) {
      case Unlinked::Removed:
        return;
      case Unlinked::Failed:
        fail_at(name, errno);
        return;
      case Unlinked::IsDirectory:
        enter(current_.get(), name);
        return;
    }
  }

  void enter(int parent, const std::string& name) {
    // Looked at before the directory is opened, let alone opened up: what another file system
    // holds, bound or mounted into the tree, is never the run's to change.
    const std::optional<Mount> mount = mount_of(parent, name.c_str());
    if (!mount) {
      if (errno != ENOENT) fail_at(name, errno);
      return;
    }
    if (!mount->same_as(*home_mount_)) {
      note(path_of(name), "on another file system");
      return;
    }
    FileDescriptor dir = open_directory(parent, name.c_str());
    if (!dir.is_open()) {
      if (errno != ENOENT) fail_at(name, errno);
      return;
    }
    const std::optional<Identity> identity = identity_of(dir.get());
    if (!identity) {
      fail_at(name, errno);
      return;
    }
    std::vector<std::string> names = entry_names(dir.get());
    if (errno != 0) {
      fail_at(name, errno);
      return;
    }
    levels_.push_back(Level{name, *identity, std::move(names)});
    current_ = std::move(dir);
  }

  // The top directory is empty (or holds only what could not be removed): step up to its
  // parent and remove it there. Paths are spelled out only for what fails: in a deep tree every
  // one of them is long.
  void leave() {
    const std::string name = std::move(levels_.back().name);
    levels_.pop_back();
    if (levels_.empty()) {
      current_ = {};
      remove_directory(above_.get(), name);
      return;
    }
    if (before_leaving_) before_leaving_(path_of(name));
    FileDescriptor parent =
        FileDescriptor::try_open_at(current_.get(), "..", O_RDONLY | O_DIRECTORY);
    if (!parent.is_open() || identity_of(parent.get()) != levels_.back().identity) {
      note(path_of(name), "moved while it was being removed");
      levels_.clear();
      return;
    }
    current_ = std::move(parent);
    remove_directory(current_.get(), name);
  }

  void remove_directory(int parent, const std::string& name) {
    if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      fail_at(name, errno);
    }
  }

  /// The path of `name` in the directory at the top of the walk; the root's own path when the
  /// walk has not entered it or has left it.
  std::string path_of(const std::string& name) const {
    if (levels_.empty()) return root_.string();
    std::string path = root_.string();
    for (std::size_t i = 1; i < levels_.size(); ++i) path += "/" + levels_[i].name;
    return path + "/" + name;
  }

  // The error code is taken before the path is spelled out, which may allocate and so touch errno.
  void fail_at(const std::string& name, int error) { note(path_of(name), std::strerror(error)); }
  void fail_at_root(int error) { note(root_.string(), std::strerror(error)); }

  void note(std::string path, std::string reason) {
    if (report_.named.size() < kNamedLeftovers) {
      report_.named.push_back({shown_path(std::move(path)), std::move(reason)});
    }
    ++report_.count;
  }

  std::filesystem::path root_;
  const BeforeLeaving& before_leaving_;
  FileDescriptor above_;
  /// The mount of the directory the tree lies in; the walk never leaves it.
  std::optional<Mount> home_mount_;
  FileDescriptor current_;
  std::vector<Level> levels_;
  RemovalReport report_;
};

}  // namespace

RemovalReport remove_tree(const std::filesystem::path& path) { return remove_tree(path, {}); }

RemovalReport remove_tree(const std::filesystem::path& path, const BeforeLeaving& before_leaving) {
  return TreeRemoval(path, before_leaving).run();
}

std::string leftover_lines(const RemovalReport& report) {
  std::string lines;
  for (const RemovalReport::Leftover& leftover : report.named) {
    lines += "warning: could not remove " + leftover.path + ": " + leftover.reason + "\n";
  }
  if (report.count > report.named.size()) {
    lines += "warning: could not remove " + std::to_string(report.count - report.named.size()) +
             " more entries\n";
  }
  return lines;
}

}  // namespace runner
