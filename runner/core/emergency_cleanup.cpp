#include "runner/core/emergency_cleanup.hpp"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runner/core/crash_watch.hpp"

namespace runner {
namespace {

// A case runs a tool or two at a time and a run keeps a few cases going: far more slots than a
// run ever fills.
constexpr std::size_t kGroupSlots = 1024;
constexpr std::size_t kFileSlots = 64;

std::array<std::atomic<pid_t>, kGroupSlots> running_groups{};

// A slot is claimed (Claimed), filled, then published (Holding); readers use only published
// slots, so a handler never sees a half-written path.
enum SlotState : int { kFree, kClaimed, kHolding };

struct FileSlot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

std::array<FileSlot, kFileSlots> temporary_files{};

}  // namespace

void note_running_group(pid_t group) noexcept {
  if (group <= 1) return;
  for (std::atomic<pid_t>& slot : running_groups) {
    pid_t expected = 0;
    if (slot.compare_exchange_strong(expected, group)) break;
  }
  tell_crash_watch({WatchWord::kGroupRunning, group, {}});
}

void forget_running_group(pid_t group) noexcept {
  if (group <= 1) return;
  for (std::atomic<pid_t>& slot : running_groups) {
    pid_t expected = group;
    if (slot.compare_exchange_strong(expected, 0)) break;
  }
  tell_crash_watch({WatchWord::kGroupEnded, group, {}});
}

NotedTemporaryFile::NotedTemporaryFile(const char* path) noexcept : slot_(-1) {
  const std::size_t length = std::strlen(path);
  if (length >= PATH_MAX) return;
  for (std::size_t i = 0; i < kFileSlots; ++i) {
    int expected = kFree;
    if (!temporary_files[i].state.compare_exchange_strong(expected, kClaimed)) continue;
    std::memcpy(temporary_files[i].path, path, length + 1);
    temporary_files[i].state.store(kHolding, std::memory_order_release);
    slot_ = static_cast<std::ptrdiff_t>(i);
    tell_crash_watch({WatchWord::kTemporaryMade, 0, temporary_files[i].path});
    return;
  }
}

NotedTemporaryFile::~NotedTemporaryFile() {
  if (slot_ < 0) return;
  FileSlot& slot = temporary_files[static_cast<std::size_t>(slot_)];
  tell_crash_watch({WatchWord::kTemporaryGone, 0, slot.path});
  slot.state.store(kFree);
}

void kill_noted_groups() noexcept {
  for (const std::atomic<pid_t>& slot : running_groups) {
    const pid_t group = slot.load();
    if (group > 1) ::kill(-group, SIGKILL);
  }
}

void unlink_noted_temporary_files() noexcept {
  for (FileSlot& slot : temporary_files) {
    if (slot.state.load(std::memory_order_acquire) == kHolding) ::unlink(slot.path);
  }
  // Directories after the files, which may be in them; a removed file answers ENOENT here.
  for (FileSlot& slot : temporary_files) {
    if (slot.state.load(std::memory_order_acquire) == kHolding) ::rmdir(slot.path);
  }
}

void emergency_cleanup() noexcept {
  kill_noted_groups();
  unlink_noted_temporary_files();
}

}  // namespace runner
