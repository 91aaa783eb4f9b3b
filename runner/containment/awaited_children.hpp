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

/// Reaps the ended children of this process that nobody awaits. Answers whether this process
/// has any child left (ended or not).
bool reap_unawaited_children();

/// Reaps the ended children in process group `group` that nobody awaits.
void reap_unawaited_in_group(pid_t group);

}  // namespace runner
