#pragma once

#include <string>

namespace runner {

/// The signal's name as the system spells it ("SIGINT", "SIGSEGV"); "signal <n>" for a number
/// that names none.
std::string signal_name(int signal);

}  // namespace runner
