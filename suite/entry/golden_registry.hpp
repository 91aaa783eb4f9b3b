#pragma once

#include <span>

#include "runner/core/case_descriptor.hpp"

namespace suite {

/// The golden cases in name order, as the suite hands them to the runner.
std::span<const runner::TestCase* const> golden_registry();

}  // namespace suite
