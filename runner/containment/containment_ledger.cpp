#include "runner/containment/containment_ledger.hpp"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "runner/containment/case_tag.hpp"
#include "runner/containment/process_groups.hpp"
#include "runner/core/emergency_cleanup.hpp"

namespace runner {
namespace {

void run_each(std::map<ContainmentLedger::CleanupId, std::function<void()>> actions) {
  for (auto& [id, action] : actions) {
    // One that fails must not keep the others from running.
    try {
      action();
    } catch (...) {
    }
  }
}

}  // namespace

ContainmentLedger::Lease::Lease(Lease&& other) noexcept
    : ledger_(std::exchange(other.ledger_, nullptr)) {}

ContainmentLedger::Lease::~Lease() {
  if (ledger_ != nullptr) ledger_->release();
}

void ContainmentLedger::Lease::add_group(pid_t group) {
  const std::uint64_t scope = current_case_tag();
  // Noted before the ledger holds it, so that whatever forgets it comes after; and outside the
  // lock, so that the watchdog's message never holds up the ledger.
  note_running_group(group);
  int missed = 0;
  {
    const std::lock_guard<std::mutex> lock(ledger_->mutex_);
    ledger_->groups_.push_back(Group{group, scope});
    // Admitted before an interrupt but registered after it: the group was not among those
    // signalled, so it gets what they got.
    if (ledger_->killed_) {
      missed = SIGKILL;
    } else if (ledger_->interrupted_) {
      missed = ledger_->interrupt_signal_;
    }
  }
  if (missed != 0) signal_group(group, missed);
}

ContainmentLedger::CleanupId ContainmentLedger::Lease::add_cleanup(std::function<void()> action) {
  // Whoever runs it works for the case that made it meanwhile: what it ends is that case's.
  std::function<void()> for_its_case = [tag = current_case_tag(), action = std::move(action)] {
    const CaseTag its_case(tag);
    action();
  };
  const std::lock_guard<std::mutex> lock(ledger_->mutex_);
  const CleanupId id = ledger_->next_cleanup_++;
  ledger_->cleanups_.emplace(id, std::move(for_its_case));
  return id;
}

ContainmentLedger::CleanupId ContainmentLedger::Lease::add_sweep(std::function<void()> action) {
  const std::lock_guard<std::mutex> lock(ledger_->mutex_);
  const CleanupId id = ledger_->next_cleanup_++;
  ledger_->sweeps_.emplace(id, std::move(action));
  return id;
}

ContainmentLedger::ContainmentLedger()
    : grace_(kDefaultGrace),
      // Left without one (no descriptor to be had), a wait for a tool is not cut short by an
      // interrupt; it ends with the tool, which the interrupt's signals end, and the run goes on.
      stop_waiting_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

std::optional<ContainmentLedger::Lease> ContainmentLedger::admit(bool for_group) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || (for_group && interrupted_)) return std::nullopt;
  ++in_flight_;
  return Lease(*this);
}

std::optional<ContainmentLedger::Lease> ContainmentLedger::admit_group() { return admit(true); }

std::optional<ContainmentLedger::Lease> ContainmentLedger::admit_cleanup() { return admit(false); }

std::optional<ContainmentLedger::Lease> ContainmentLedger::admit_result_write() {
  return admit(true);
}

void ContainmentLedger::release() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    --in_flight_;
  }
  settled_.notify_all();
}

void ContainmentLedger::drop_cleanup(CleanupId id) {
  const std::lock_guard<std::mutex> lock(mutex_);
  cleanups_.erase(id);
}

std::function<void()> ContainmentLedger::take_cleanup(CleanupId id) {
  const std::lock_guard<std::mutex> lock(mutex_);
  auto taken = cleanups_.extract(id);
  return taken ? std::move(taken.mapped()) : std::function<void()>();
}

void ContainmentLedger::drop_sweep(CleanupId id) {
  const std::lock_guard<std::mutex> lock(mutex_);
  sweeps_.erase(id);
}

void ContainmentLedger::run_sweeps() {
  std::map<CleanupId, std::function<void()>> sweeps;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    sweeps.swap(sweeps_);
  }
  run_each(std::move(sweeps));
}

void ContainmentLedger::forget_group_if_gone(pid_t group) {
  if (!group_gone(group)) return;
  take_groups([group](const Group& entry) { return entry.id == group; });
  forget_running_group(group);
}

void ContainmentLedger::end_case_groups(std::uint64_t scope) {
  const std::vector<pid_t> ended =
      take_groups([scope](const Group& entry) { return entry.scope == scope; });
  if (!ended.empty()) end_groups(ended, SIGTERM, grace());
  for (const pid_t group : ended) forget_running_group(group);
}

void ContainmentLedger::interrupt(int signal) {
  std::vector<pid_t> groups;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    interrupted_ = true;
    interrupt_signal_ = signal;
    groups = group_ids_locked();
  }
  for (const pid_t group : groups) signal_group(group, signal);
}

void ContainmentLedger::kill_groups() {
  std::vector<pid_t> groups;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    killed_ = true;
    groups = group_ids_locked();
  }
  for (const pid_t group : groups) signal_group(group, SIGKILL);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = stop_waiting_.write_once(&one, sizeof one);
}

bool ContainmentLedger::close(Duration patience) {
  std::unique_lock<std::mutex> lock(mutex_);
  closed_ = true;
  // A lease held for ever (a case stuck between its leave and its registration) must not keep
  // the run from ending: what it registers late is ended with the children left.
  return settled_.wait_for(lock, patience, [this] { return in_flight_ == 0; });
}

void ContainmentLedger::end_everything(int first) {
  const std::vector<pid_t> groups = take_groups([](const Group&) { return true; });
  if (!groups.empty()) end_groups(groups, first, grace());
  for (const pid_t group : groups) forget_running_group(group);
  std::map<CleanupId, std::function<void()>> cleanups;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    cleanups.swap(cleanups_);
  }
  run_each(std::move(cleanups));
}

void ContainmentLedger::reopen() {
  const std::lock_guard<std::mutex> lock(mutex_);
  interrupted_ = false;
  interrupt_signal_ = 0;
  killed_ = false;
  closed_ = false;
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = stop_waiting_.read_once(&count, sizeof count);
}

int ContainmentLedger::signal_sent() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (killed_) return SIGKILL;
  return interrupted_ ? interrupt_signal_ : 0;
}

Duration ContainmentLedger::grace() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return grace_;
}

void ContainmentLedger::set_grace(Duration grace) {
  const std::lock_guard<std::mutex> lock(mutex_);
  grace_ = grace;
}

std::vector<pid_t> ContainmentLedger::take_groups(const std::function<bool(const Group&)>& which) {
  std::vector<pid_t> taken;
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto kept = std::stable_partition(groups_.begin(), groups_.end(),
                                          [&](const Group& entry) { return !which(entry); });
  for (auto it = kept; it != groups_.end(); ++it) taken.push_back(it->id);
  groups_.erase(kept, groups_.end());
  return taken;
}

std::vector<pid_t> ContainmentLedger::group_ids_locked() const {
  std::vector<pid_t> ids;
  for (const Group& entry : groups_) ids.push_back(entry.id);
  return ids;
}

ContainmentLedger& containment_ledger() {
  // Never destroyed: case threads abandoned at the end of a run may still reach it.
  static ContainmentLedger* const ledger = new ContainmentLedger();
  return *ledger;
}

}  // namespace runner
