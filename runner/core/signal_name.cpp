#include "runner/core/signal_name.hpp"

#include <string.h>

namespace runner {

std::string signal_name(int signal) {
  // The abbreviation without its "SIG", or null for a number that names no signal.
  const char* abbreviation = ::sigabbrev_np(signal);
  if (abbreviation == nullptr) return "signal " + std::to_string(signal);
  return std::string("SIG") + abbreviation;
}

}  // namespace runner
