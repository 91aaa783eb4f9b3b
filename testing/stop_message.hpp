#pragma once

#include <gtest/gtest.h>

#include <string>

#include "runner/execution/failure.hpp"

namespace runner::test_support {

/// The message a check stopped with; fails the test when it did not stop.
template <typename Check>
std::string stop_message(Check check) {
  try {
    check();
  } catch (const runner::FailureStop& stop) {
    return stop.message();
  }
  ADD_FAILURE() << "the check did not stop";
  return "";
}

}  // namespace runner::test_support
