#pragma once

#include <string_view>

namespace runner {

/// Writes `line` to the process's standard error for a run that is ending: it waits a moment
/// for room rather than for ever (a standard error nobody reads must not keep the process from
/// ending), and a write that fails is dropped, there being nowhere left to tell of it.
void tell_standard_error(std::string_view line) noexcept;

}  // namespace runner
