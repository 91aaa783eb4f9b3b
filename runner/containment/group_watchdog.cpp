#include "runner/containment/group_watchdog.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "runner/containment/ending_signals.hpp"
#include "runner/core/emergency_cleanup.hpp"

namespace runner {
namespace {

// What the watchdog reads, one message at a time: a group that started (positive), a group
// that ended (negated), or 0 when the runner ends in order.
using Record = std::int32_t;

// Far more than a run keeps running at once; a group beyond it goes unwatched.
constexpr int kWatched = 1024;

// The watchdog's whole life, in the forked child: only async-signal-safe calls, the runner
// may have had threads when it forked. Ends the process.
[[noreturn]] void watch(int records) {
  // Whatever would end the runner from outside must not end its watchdog first.
  for (const int signal : kInterruptSignals) ::signal(signal, SIG_IGN);
  for (const int signal : kOtherEndingSignals) ::signal(signal, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  ::setpgid(0, 0);
  // Nothing of the runner's stays open here: a reader of its output must see the end of it
  // when the runner ends, whatever the watchdog does.
  const int null = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
  if (records > 3) ::close_range(3, static_cast<unsigned>(records) - 1, 0);
  ::close_range(static_cast<unsigned>(records) + 1, ~0U, 0);
  pid_t groups[kWatched] = {};
  for (;;) {
    Record record = 0;
    const ssize_t got = ::read(records, &record, sizeof record);
    if (got < 0 && errno == EINTR) continue;
    // The runner is gone without a word: whatever still runs of it goes too.
    if (got != static_cast<ssize_t>(sizeof record)) break;
    if (record == 0) ::_exit(0);
    if (record > 0) {
      for (pid_t& slot : groups) {
        if (slot == 0) {
          slot = record;
          break;
        }
      }
    } else {
      for (pid_t& slot : groups) {
        if (slot == -record) slot = 0;
      }
    }
  }
  for (const pid_t group : groups) {
    if (group > 1) ::kill(-group, SIGKILL);
  }
  ::_exit(0);
}

}  // namespace

GroupWatchdog::GroupWatchdog() {
  int ends[2];
  // Packets: each message arrives whole, however many threads send at once.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[1]);
    watch(ends[0]);
  }
  ::close(ends[0]);
  if (pid < 0) {
    ::close(ends[1]);
    return;
  }
  // Also set here, not only in the child: a kill of the runner's group right after the fork must
  // not find the watchdog still in it. The child may have set it first, or be gone already.
  ::setpgid(pid, pid);
  // The runner never waits for the watchdog to take a message: one that is stopped or slow
  // must not stall the run (emergency_cleanup.hpp tells what happens to the message then).
  ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  pid_ = pid;
  socket_ = FileDescriptor(ends[1]);
  set_group_watch(socket_.get());
}

GroupWatchdog::~GroupWatchdog() { stand_down(); }

void GroupWatchdog::stand_down() noexcept {
  if (pid_ < 0) return;
  set_group_watch(-1);
  const Record in_order = 0;
  const ssize_t sent =
      ::send(socket_.get(), &in_order, sizeof in_order, MSG_NOSIGNAL | MSG_DONTWAIT);
  // A watchdog that cannot take the word would read the closed socket as the runner's death, and
  // kill groups that ended long ago and whose numbers may be another's by now: it goes first.
  if (sent != static_cast<ssize_t>(sizeof in_order)) ::kill(pid_, SIGKILL);
  socket_ = FileDescriptor();
  // It goes at once, and its descriptor says so the moment it has; one that does not (stopped,
  // or stuck) is not waited for beyond a moment.
  constexpr int kPatienceMs = 200;
  const FileDescriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  if (ended.is_open()) {
    pollfd gone{ended.get(), POLLIN, 0};
    while (::poll(&gone, 1, kPatienceMs) < 0 && errno == EINTR) {
    }
  }
  int status = 0;
  // Still there: it is killed and reaped. Gone, or reaped already: nothing more to do, and no
  // signal for a process id that may be another's by now.
  if (::waitpid(pid_, &status, WNOHANG) == 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

}  // namespace runner
