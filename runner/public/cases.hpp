#pragma once

// Everything a file of cases needs, and all that a project outside this one is given for it:
//
//   TARV_TEST(name) { ... } and TARV_BENCH(name, timer) { ... }, make_case, register_case and
//   registered_cases                                     declaring and registering cases
//   runner::fail(message)                                stopping a case as failed
//   runner::start_helper_thread(body)                    a thread that works for the case
//   runner::Bencher                                      the timer of a benchmark
//
// Only the headers these include are installed; the rest of the runner is its own business.

#include "runner/core/registration.hpp"
#include "runner/execution/bencher.hpp"
#include "runner/execution/failure.hpp"
#include "runner/execution/helper_thread.hpp"
