#pragma once

// The entry point of a test executable: `runner::test_main(argc, argv, cases)` lists or runs
// the cases as the command line says, and `runner::SuiteHooks` adds a suite's own steps (and the
// JUnit class of its top-level cases) to it.
//
// Only the headers this includes are installed; the rest of the runner is its own business.

#include "runner/engine/entry.hpp"
