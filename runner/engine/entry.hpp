#pragma once

#include <span>

#include "runner/core/case_descriptor.hpp"

namespace runner {

/// The process start-up of a test executable: names the main thread "main", arms stack-overflow
/// detection, parses the command line and lists or runs `registry`. Returns the exit status
/// (0 or 101); some situations end the process from inside with 101.
int test_main(int argc, char** argv, std::span<const TestCase* const> registry);

}  // namespace runner
