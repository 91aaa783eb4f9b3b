#include "runner/containment/run_containment.hpp"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include "runner/containment/containment_ledger.hpp"
#include "runner/containment/orphans.hpp"
#include "runner/containment/process_groups.hpp"
#include "runner/core/standard_error.hpp"

namespace runner {
namespace {

/// The command name of process `pid`, "?" when it cannot be read.
std::string process_name(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  return std::getline(comm, name) ? name : "?";
}

}  // namespace

RunContainment::RunContainment(Duration grace) : interrupt_(2 * grace) {
  become_subreaper();
  ContainmentLedger& ledger = containment_ledger();
  ledger.reopen();
  ledger.set_grace(grace);
  watch_.emplace(interrupt_, ledger);
}

RunContainment::~RunContainment() {
  if (!finished_) end_what_is_left();
}

void RunContainment::stop_admitting() { containment_ledger().close(close_patience()); }

Duration RunContainment::close_patience() const {
  const Duration grace = containment_ledger().grace();
  if (!interrupt_.requested()) return grace;
  // Past the interrupt's deadline the cases still running are given up: a lease one of them
  // holds is not waited for, lest the report miss its own deadline.
  const auto left =
      std::chrono::duration_cast<Duration>(interrupt_.deadline() - Interrupt::Clock::now());
  return std::clamp(left, Duration::zero(), grace);
}

ProcessEnd RunContainment::finish(const ProcessEnd& run_end) {
  end_what_is_left();
  if (!interrupt_.requested()) return run_end;
  return EndBySignal{interrupt_.signal()};
}

void RunContainment::end_what_is_left() {
  finished_ = true;
  if (watch_) watch_->note_report_finished();
  // The signals are still taken meanwhile: a second one ends all this at once.
  ContainmentLedger& ledger = containment_ledger();
  ledger.close(close_patience());
  ledger.end_everything();
  // Ended in order from here on; the watchdog is a child that must not count among those left.
  watchdog_.stand_down();
  for (const pid_t left : end_children(SIGTERM, ledger.grace())) {
    tell_standard_error("warning: process " + std::to_string(left) + " (" + process_name(left) +
                        ") outlived the run: it could not be ended\n");
  }
  // Only now can nothing write into a home again, nor make one anew.
  ledger.run_sweeps();
  watch_.reset();
}

}  // namespace runner
