#pragma once

// Fake tools for tests: small shell scripts written into a scratch directory, and the shell text
// of tools that misbehave in ways a real one may (floods, processes left behind that write late).

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "runner/core/quoting.hpp"

namespace runner::test_support {

/// Writes an executable /bin/sh script `name` into `dir` whose body is `body`.
inline std::filesystem::path write_script(const std::filesystem::path& dir, std::string_view name,
                                          std::string_view body) {
  const std::filesystem::path path = dir / name;
  std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
  return path;
}

/// Shell text that writes `bytes` zero bytes to standard output and to standard error at once,
/// recording the process id of the second writer in the file that FAKE_PIDS names.
inline std::string flood_both(std::size_t bytes) {
  const std::string count = std::to_string(bytes);
  return "head -c " + count + " /dev/zero & echo $! >> \"$FAKE_PIDS\"\nhead -c " + count +
         " /dev/zero >&2\nwait\n";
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
  const std::string gate_word = runner::shell_quote(gate.string());
  // Opening either end of a FIFO waits for the other, so the tool's last command returns only
  // once the process left behind is reading, and that read ends when the tool exits.
  return "(cat " + gate_word + " >/dev/null; head -c " + std::to_string(kLateWriterPrelude) +
         " /dev/zero >&2; " + std::string(late) + ") &\n" + std::string(foreground) + "\nexec 3>" +
         gate_word;
}

}  // namespace runner::test_support
