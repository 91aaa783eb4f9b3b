#pragma once

namespace runner {

class ContainmentLedger;

/// Everything the run started goes now, with no grace: the temporary files, every tool group,
/// every child (the watchdog among them) and the homes. For the ends that leave no time to
/// finish in order: a second interrupt, an exit called by a case.
void end_everything_now(ContainmentLedger& ledger);

}  // namespace runner
