/*
 * Brackets a run: the constructor opens the run registry with a grace read from the environment,
 * and finish, called directly or by the destructor, ends what is left.
 */
#include "runner/engine/run_containment.hpp"

#include "runner/cli/number_parsing.hpp"
#include "runner/execution/orphans.hpp"
#include "runner/execution/process_groups.hpp"
#include "runner/execution/run_registry.hpp"

namespace runner {

Duration grace_period(const EnvLookup& env) {
  const std::optional<std::string> value = env(kGraceVar);
  if (!value) return kDefaultGrace;
  const ParsedNumber parsed = parse_word(*value);
  // Beyond an hour a grace is no longer one; the cap keeps the deadline arithmetic in range.
  constexpr std::uint64_t kLongestMs = 3'600'000;
  // An unset or unparsable value gives the default, and 7200000 is cut to 3600000.
  if (!parsed.value) return kDefaultGrace;
  return std::chrono::milliseconds(std::min(*parsed.value, kLongestMs));
}

RunContainment::RunContainment(const EnvLookup& env) {
  become_subreaper();
  RunRegistry& registry = run_registry();
  registry.reopen();
  registry.set_grace(grace_period(env));
}

RunContainment::~RunContainment() {
  if (!finished_) finish();
}

void RunContainment::finish() {
  // Set before the work, so the destructor does not repeat it if a step throws.
  finished_ = true;
  RunRegistry& registry = run_registry();
  // Closed first, so nothing new can register while the rest is being ended.
  registry.close();
  registry.end_everything();
  end_children(registry.grace());
}

}  // namespace runner
