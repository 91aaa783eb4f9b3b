#include "runner/containment/process_table.hpp"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "runner/core/directory_listing.hpp"
#include "runner/core/file_descriptor.hpp"

namespace runner {
namespace {

// Fixed buffers only: this is called while processes are being ended, where the heap may be
// short.
bool read_entry(const char* pid_text, ProcessEntry& entry) {
  char path[300];
  std::snprintf(path, sizeof path, "/proc/%s/stat", pid_text);
  const FileDescriptor stat_file = FileDescriptor::try_open_at(AT_FDCWD, path, O_RDONLY);
  if (!stat_file.is_open()) return false;
  char line[512];
  const ssize_t got = stat_file.read_once(line, sizeof line - 1);
  if (got <= 0) return false;
  line[got] = '\0';
  entry.pid = static_cast<pid_t>(std::atoi(pid_text));
  return parse_stat_line(std::string_view(line, static_cast<std::size_t>(got)), entry);
}

}  // namespace

// The name may hold anything, parentheses and spaces included, so fields are counted from its
// end.
bool parse_stat_line(std::string_view line, ProcessEntry& entry) {
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string_view::npos || name_end + 2 >= line.size()) return false;
  entry.state = line[name_end + 2];
  int parent = 0;
  int group = 0;
  unsigned long long start_time = 0;
  // The start time is the 22nd field; the ones between are skipped.
  const int read = std::sscanf(line.data() + name_end + 3,
                               "%d %d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d "
                               "%*d %llu",
                               &parent, &group, &start_time);
  if (read < 2) return false;
  entry.parent = parent;
  entry.group = group;
  entry.start_time = read == 3 ? start_time : 0;
  return true;
}

std::optional<ProcessEntry> read_process(pid_t pid) {
  char pid_text[16];
  std::snprintf(pid_text, sizeof pid_text, "%d", static_cast<int>(pid));
  ProcessEntry entry;
  if (!read_entry(pid_text, entry)) return std::nullopt;
  return entry;
}

void for_each_process(const std::function<bool(const ProcessEntry&)>& visit) {
  DirectoryListing proc = DirectoryListing::of_path("/proc");
  while (const char* name = proc.next()) {
    if (name[0] < '1' || name[0] > '9') continue;
    ProcessEntry entry;
    if (read_entry(name, entry) && !visit(entry)) break;
  }
}

}  // namespace runner
