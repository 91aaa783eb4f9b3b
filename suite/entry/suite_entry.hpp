#pragma once

#include <span>

#include "runner/core/case_descriptor.hpp"

namespace suite {

/// The start of the golden suite: before a run, reads the suite's settings (a malformed one
/// ends the process with its message and status 101, before any report output) and says once
/// when TARV_BINARY names nothing that can be executed; then hands `registry` to the runner.
/// A run under `TARV_GOLDEN=overwrite` or `new` ends with the count of the files it wrote.
int suite_main(int argc, char** argv, std::span<const runner::TestCase* const> registry);

}  // namespace suite
