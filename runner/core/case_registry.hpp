#pragma once

#include <optional>
#include <span>
#include <string>

#include "runner/core/case_descriptor.hpp"

namespace runner {

/// Adds `test` to the cases of this program that TARV_TEST and TARV_BENCH declare; called while
/// statics are initialised, before main. `test` must live as long as the program. Returns true,
/// so that a static can hold the call.
bool register_case(const TestCase& test);

/// Every case registered so far, in ascending byte order of the names (equal names in the order
/// they were registered). Not to be called while cases are still being registered elsewhere.
std::span<const TestCase* const> registered_cases();

/// The message that refuses `cases` because two of them share a name, naming both places;
/// nothing when every name is its own.
std::optional<std::string> duplicate_name_message(std::span<const TestCase* const> cases);

/// The message that refuses `cases` because a name holds a line break or one of the bytes
/// 0x1C-0x1E, which a listing read back line by line (CTest discovery among them) cannot carry;
/// names the first such case and its place. Nothing when every name can be listed.
std::optional<std::string> unlistable_name_message(std::span<const TestCase* const> cases);

}  // namespace runner
