#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string_view>

namespace runner {

/// One process as /proc/<pid>/stat shows it.
struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  /// The state letter: 'Z' for a process that has ended and waits to be reaped.
  char state = 0;
  /// When it started, in clock ticks since boot: with `pid`, what tells it from a later process
  /// given the same number. 0 when the line stops short of it.
  unsigned long long start_time = 0;

  /// Whether the process still runs (it is neither ended nor being torn down).
  bool live() const { return state != 'Z' && state != 'X'; }
};

/// Reads the state, parent, group and start time of a /proc/<pid>/stat line ("pid (name) state
/// ppid pgrp ...") into `entry`; false when the line does not hold them. The name may hold
/// anything. `line` must be followed by a NUL in memory: the numbers are scanned as C text.
bool parse_stat_line(std::string_view line, ProcessEntry& entry);

/// Process `pid` as /proc shows it now; nothing when it is gone (or /proc is).
std::optional<ProcessEntry> read_process(pid_t pid);

/// Calls `visit` for every process of the system until it answers false. Processes that end
/// meanwhile are skipped; without /proc nothing is visited.
void for_each_process(const std::function<bool(const ProcessEntry&)>& visit);

}  // namespace runner
