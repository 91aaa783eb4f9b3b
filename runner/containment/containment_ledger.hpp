#pragma once

#include <signal.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/records.hpp"

namespace runner {

/// What a run must not leave behind, kept once for the whole process: the process groups that
/// cases start, each under the case tag that started it (case_tag.hpp), and the cleanups of
/// what cases make (their homes). Cases add to it from their own threads; the runner ends a
/// case's groups when the case ends, and everything left when the run ends, however it ends.
class ContainmentLedger {
 public:
  /// Identifies a registered cleanup.
  using CleanupId = std::uint64_t;

  /// Leave to register: while it lives, `close` waits for it, so that nothing made under it
  /// escapes the run's end. Move-only.
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    /// Lets `close` go on.
    ~Lease();

    /// Registers `group` under the calling thread's case tag; a group registered after an
    /// interrupt or after the groups were killed gets the signal the others got.
    void add_group(pid_t group);
    /// Registers `action`, which the run's end calls unless it was dropped or taken before;
    /// whoever calls it, it runs for the case the calling thread works for now (case_tag.hpp).
    CleanupId add_cleanup(std::function<void()> action);
    /// Registers `action`, which the run's end calls once every process the run left has been
    /// ended, whether or not its cleanup ran before (what a hidden process made again after it
    /// goes then), unless it was dropped.
    CleanupId add_sweep(std::function<void()> action);

   private:
    friend class ContainmentLedger;
    explicit Lease(ContainmentLedger& ledger) : ledger_(&ledger) {}
    ContainmentLedger* ledger_;
  };

  /// Creates the descriptor of `stop_waiting_fd`.
  ContainmentLedger();

  /// Leave to start a process group; nothing once the run is interrupted or ending.
  std::optional<Lease> admit_group();
  /// Leave to make something that needs a cleanup; nothing once the run is ending.
  std::optional<Lease> admit_cleanup();
  /// Leave to write what only a run that goes on may write (a golden file from what a tool
  /// did): nothing once the run is interrupted or ending, so that no such write starts after
  /// the run has begun to end, and `close` waits for those under way.
  std::optional<Lease> admit_result_write();

  /// Forgets the cleanup `id`: its owner has done it (or taken it over).
  void drop_cleanup(CleanupId id);
  /// Forgets the cleanup `id` and hands it over, or an empty function when the run's end has
  /// taken it (or it was dropped): of the two, exactly one gets it.
  std::function<void()> take_cleanup(CleanupId id);
  /// Forgets the sweep `id`: what it would sweep is to stay.
  void drop_sweep(CleanupId id);
  /// Runs every sweep left, once: called when nothing the run started is left running.
  void run_sweeps();
  /// Forgets `group` if no process is left in it.
  void forget_group_if_gone(pid_t group);
  /// Ends the groups of case tag `scope` (SIGTERM, the grace, SIGKILL) and forgets them.
  void end_case_groups(std::uint64_t scope);

  /// Refuses new groups from now on and sends `signal` to every group.
  void interrupt(int signal);
  /// Sends SIGKILL to every group and tells tool runs to stop waiting for their output.
  void kill_groups();
  /// Refuses every lease from now on; returns once none is in flight any more, or after
  /// `patience` while some still are; answers whether none is.
  bool close(Duration patience);
  /// Ends every group left (`first`, the grace, SIGKILL), then runs every cleanup left.
  void end_everything(int first = SIGTERM);
  /// Open again with nothing in flight or stopped: for a new run in the same process.
  void reopen();

  /// The signal the groups were last sent for the run: SIGKILL once killed, the interrupt's
  /// signal once interrupted, else 0. A tool that ends after this is set did not end by itself.
  int signal_sent() const;

  /// A descriptor that turns readable once tool runs should stop waiting for their output
  /// (`kill_groups`); -1 when the system gave none.
  int stop_waiting_fd() const { return stop_waiting_.get(); }
  /// How long a group gets between its first signal and SIGKILL.
  Duration grace() const;
  /// Sets the grace period.
  void set_grace(Duration grace);

 private:
  struct Group {
    pid_t id;
    std::uint64_t scope;
  };

  std::optional<Lease> admit(bool for_group);
  void release();
  std::vector<pid_t> take_groups(const std::function<bool(const Group&)>& which);
  /// The registered groups; the caller holds the mutex.
  std::vector<pid_t> group_ids_locked() const;

  mutable std::mutex mutex_;
  std::condition_variable settled_;
  std::size_t in_flight_ = 0;
  bool interrupted_ = false;
  int interrupt_signal_ = 0;
  bool killed_ = false;
  bool closed_ = false;
  std::vector<Group> groups_;
  std::map<CleanupId, std::function<void()>> cleanups_;
  std::map<CleanupId, std::function<void()>> sweeps_;
  CleanupId next_cleanup_ = 1;
  Duration grace_;
  FileDescriptor stop_waiting_;
};

/// The ledger of this process, made at its first use and never destroyed. It is the one piece
/// of containment that is process-wide rather than owned by the run, for two reasons: a case's
/// body takes no argument, so the tool runs and homes it makes can reach the run's ledger only
/// through the process; and the ends that leave no stack to unwind (std::terminate, `exit`
/// called by a case, a second interrupt) must still find what to end. Each run opens it again
/// (`reopen`) when its containment starts, so a process that runs several runs, as tests do,
/// starts each from an empty ledger.
ContainmentLedger& containment_ledger();

}  // namespace runner
