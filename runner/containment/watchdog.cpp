#include "runner/containment/watchdog.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runner/containment/watchdog_process.hpp"
#include "runner/core/crash_watch.hpp"
#include "runner/core/watch_message.hpp"

extern char** environ;

namespace runner {
namespace {

// How the program knows it was started as a watchdog: this first argument, the runner's
// process id after it, and a socket of packets on this descriptor.
constexpr char kWatchdogArgument[] = "tarv-watchdog";
constexpr int kSocketDescriptor = 3;

bool is_socket_of_packets(int fd) {
  int type = 0;
  socklen_t size = sizeof type;
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_SEQPACKET;
}

// Runs before main in every program that can start a watchdog (this file is in it whenever the
// runner is), so that the watchdog is this program started anew with another first argument.
__attribute__((constructor(101))) void become_the_watchdog_when_asked(int argc, char** argv,
                                                                      char**) {
  if (argc != 2 || std::strcmp(argv[0], kWatchdogArgument) != 0 ||
      !is_socket_of_packets(kSocketDescriptor)) {
    return;
  }
  ::prctl(PR_SET_NAME, kWatchdogArgument);
  watch_over(kSocketDescriptor, static_cast<pid_t>(std::atoi(argv[1])));
}

/// Starts this program as a watchdog holding `watch_end` as its socket; answers its process id,
/// or -1.
pid_t start_watchdog(int watch_end) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, 0, 1);
  posix_spawn_file_actions_adddup2(&actions, 0, 2);
  posix_spawn_file_actions_adddup2(&actions, watch_end, kSocketDescriptor);
  // Nothing of the runner's stays open there: a reader of its output must see the end of it when
  // the runner ends, whatever the watchdog does.
  posix_spawn_file_actions_addclosefrom_np(&actions, kSocketDescriptor + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Whatever would end the runner from outside must not end its watchdog first.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::string runner = std::to_string(::getpid());
  std::string argument = kWatchdogArgument;
  char* arguments[] = {argument.data(), runner.data(), nullptr};
  pid_t pid = -1;
  const int failed =
      ::posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

}  // namespace

Watchdog::Watchdog() {
  int ends[2];
  // Packets: each message arrives whole, however many threads send at once.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return;
  // The watchdog's end must not already be the descriptor it gets: a copy onto itself would
  // keep its close-on-exec.
  if (ends[0] == kSocketDescriptor) {
    const int moved = ::fcntl(ends[0], F_DUPFD_CLOEXEC, kSocketDescriptor + 1);
    ::close(ends[0]);
    ends[0] = moved;
  }
  const pid_t pid = ends[0] < 0 ? -1 : start_watchdog(ends[0]);
  if (ends[0] >= 0) ::close(ends[0]);
  if (pid < 0) {
    ::close(ends[1]);
    return;
  }
  // The runner never waits for the watchdog to take a message: one that is stopped or slow
  // must not stall the run (crash_watch.hpp tells what happens to the message then).
  ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  pid_ = pid;
  socket_ = FileDescriptor(ends[1]);
  set_crash_watch(socket_.get());
}

Watchdog::~Watchdog() { stand_down(); }

void Watchdog::stand_down() noexcept {
  if (pid_ < 0) return;
  set_crash_watch(-1);
  char word[kMaxWatchMessage];
  const std::size_t size = encode_watch_message({WatchWord::kStandDown, 0, {}}, word);
  const ssize_t sent = ::send(socket_.get(), word, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  // A watchdog that cannot take the word would read the closed socket as the runner's death, and
  // kill groups that ended long ago and whose numbers may be another's by now: it goes first.
  if (sent != static_cast<ssize_t>(size)) ::kill(pid_, SIGKILL);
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
