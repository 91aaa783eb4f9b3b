#pragma once

// Test helpers: a scratch directory per test and fake tools written into it as small shell
// scripts.

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "suite/entry/suite_settings.hpp"
#include "suite/entry/temp_directory.hpp"
#include "suite/homes/tree_removal.hpp"
#include "suite/tool_runs/tool_command.hpp"
#include "suite/tool_runs/tool_run.hpp"

namespace suite::testing {

/// A fresh directory below the system's temporary directory (or below `parent`), removed with
/// its contents.
class ScratchDir {
 public:
  ScratchDir() : path_(create_temp_dir(std::filesystem::temp_directory_path())) {}
  explicit ScratchDir(const std::filesystem::path& parent) : path_(create_temp_dir(parent)) {}
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() { remove_tree(path_); }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Where scratch directories that hold very many entries go: /dev/shm when it is a memory
/// filesystem, where deep trees are made and removed at memory speed rather than disk speed;
/// the system's temporary directory otherwise.
inline std::filesystem::path memory_temp_dir() {
  struct statfs info {};
  if (statfs("/dev/shm", &info) == 0 && info.f_type == TMPFS_MAGIC &&
      access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path();
}

/// Writes an executable /bin/sh script `name` into `dir` whose body is `body`.
inline std::filesystem::path write_script(const std::filesystem::path& dir, std::string_view name,
                                          std::string_view body) {
  const std::filesystem::path path = dir / name;
  std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
  return path;
}

/// Bytes the process left behind by `leaving_a_late_writer` writes to standard error before its
/// late command: more than a pipe holds.
inline constexpr std::size_t kLateWriterPrelude = 1024 * 1024;

/// Shell text for a tool that runs `foreground` and exits, leaving behind a process that holds its
/// standard streams and, only once the tool has exited, writes `kLateWriterPrelude` zero bytes to
/// standard error and then runs `late`. It waits on a FIFO made in `dir` until the FIFO's one
/// writer, the tool itself, has gone: no time is guessed. The prelude must be read before `late`
/// can run, so a run that stopped reading when the tool exited never sees what `late` writes.
inline std::string leaving_a_late_writer(const std::filesystem::path& dir,
                                         std::string_view foreground, std::string_view late) {
  const std::filesystem::path gate = dir / "exit-gate";
  if (!std::filesystem::is_fifo(gate)) mkfifo(gate.c_str(), 0600);
  const std::string gate_word = shell_quote(gate.string());
  // Opening either end of a FIFO waits for the other, so the tool's last command returns only
  // once the process left behind is reading, and that read ends when the tool exits.
  return "(cat " + gate_word + " >/dev/null; head -c " + std::to_string(kLateWriterPrelude) +
         " /dev/zero >&2; " + std::string(late) + ") &\n" + std::string(foreground) + "\nexec 3>" +
         gate_word;
}

/// Makes `settings` the suite's settings of this process for the lifetime of the object, then
/// puts the defaults back.
class ScopedSuiteSettings {
 public:
  explicit ScopedSuiteSettings(const SuiteSettings& settings) { set_suite_settings(settings); }
  ScopedSuiteSettings(const ScopedSuiteSettings&) = delete;
  ScopedSuiteSettings& operator=(const ScopedSuiteSettings&) = delete;
  ~ScopedSuiteSettings() { set_suite_settings(SuiteSettings{}); }
};

/// The suite's default settings with the homes made in `dir`, as a TMPDIR read at the start of a
/// run would give.
inline SuiteSettings homes_in(const std::filesystem::path& dir) {
  SuiteSettings settings;
  settings.temp_dir = dir;
  return settings;
}

/// `settings` with the tools starting from this process's environment (or the one the settings
/// already give) and `name`=`value`, as if it had been set when the run started.
inline SuiteSettings with_tool_variable(SuiteSettings settings, const std::string& name,
                                        const std::string& value) {
  std::vector<std::string> entries =
      settings.tool_environment.value_or(runner::process_environment_entries());
  std::erase_if(entries,
                [&name](const std::string& entry) { return entry.starts_with(name + "="); });
  entries.push_back(name + "=" + value);
  settings.tool_environment = std::move(entries);
  return settings;
}

/// The suite's settings naming `tool` as the tool under test (none: the default tool), as a
/// TARV_BINARY read at the start of a run would; the settings before are back when it ends.
class ScopedTool {
 public:
  explicit ScopedTool(std::optional<std::filesystem::path> tool) : previous_(suite_settings()) {
    SuiteSettings settings = previous_;
    settings.tool = std::move(tool);
    set_suite_settings(settings);
  }
  ScopedTool(const ScopedTool&) = delete;
  ScopedTool& operator=(const ScopedTool&) = delete;
  ~ScopedTool() { set_suite_settings(previous_); }

 private:
  SuiteSettings previous_;
};

/// Whether `dir` holds no entry at all.
inline bool is_empty_dir(const std::filesystem::path& dir) {
  return std::filesystem::is_empty(dir);
}

}  // namespace suite::testing
