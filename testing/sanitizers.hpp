#pragma once

#include "runner/core/sanitizers.hpp"

namespace runner::test_support {

// Whether this test binary was built with AddressSanitizer or ThreadSanitizer: both run code
// many times slower and reserve terabytes of address space for their shadow memory.
inline constexpr bool kSanitized = kAddressSanitized || kThreadSanitized;

}  // namespace runner::test_support
