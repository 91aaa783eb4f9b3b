#pragma once

#include <deque>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "runner/core/case_descriptor.hpp"

namespace suite {

/// The cases of one start, compiled ones and transcripts together, in name order; or, when two
/// share a name, the message that refuses the start, naming where each is written.
std::variant<std::vector<const runner::TestCase*>, std::string> all_cases(
    std::span<const runner::TestCase* const> compiled,
    const std::deque<runner::TestCase>& transcripts);

}  // namespace suite
