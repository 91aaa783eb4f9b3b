#pragma once

#include <sys/types.h>

namespace runner {

/// Marks a child as waited for by the thread that started it while the object lives: the
/// sweeps that reap ended children on the run's behalf (process groups, orphans) leave it to
/// that thread, which would otherwise find its child gone and its exit status lost.
class AwaitedChild {
 public:
  explicit AwaitedChild(pid_t pid);
  ~AwaitedChild();
  AwaitedChild(const AwaitedChild&) = delete;
  AwaitedChild& operator=(const AwaitedChild&) = delete;

 private:
  pid_t pid_;
};

/// Reaps the ended children of this process that nobody awaits, those in process group `group`
/// only unless it is 0. Answers whether this process has any child left (ended or not).
bool reap_unawaited_children(pid_t group = 0);

}  // namespace runner
