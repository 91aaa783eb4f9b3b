#pragma once

// Finds the watchdog of a runner run as a child process (watchdog.hpp), so that a test can
// make it misbehave: it is the runner's child that runs the runner's own program, started anew
// in the watchdog's mode.

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "runner/containment/process_table.hpp"

namespace runner::test_support {

/// The watchdog of the runner `runner`, waited for up to ten seconds; nothing when none came.
inline std::optional<pid_t> watchdog_of(pid_t runner) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/" + std::to_string(runner) + "/exe", error);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::optional<pid_t> found;
    for_each_process([&](const ProcessEntry& entry) {
      std::error_code unreadable;
      if (entry.parent == runner && entry.live() &&
          fs::read_symlink("/proc/" + std::to_string(entry.pid) + "/exe", unreadable) == program) {
        found = entry.pid;
      }
      return !found;
    });
    if (found) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

}  // namespace runner::test_support
