#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace suite {

/// Says whether expected line `expected` holds against actual line `actual` (indexes from 0).
using LinesHold = std::function<bool(std::size_t expected, std::size_t actual)>;

/// The pairs (expected, actual) of a longest alignment of `expected_count` expected lines with
/// `actual_count` actual ones, in order, where a pair is two lines that hold: what a line diff
/// keeps. Lines the alignment passes over were removed or added. The common head and tail are
/// paired first; a middle of more than `kMaxAlignedCells` pairs to weigh is paired in place, line
/// for line, where it holds, rather than aligned, so that time and memory stay bounded.
std::vector<std::pair<std::size_t, std::size_t>> align_lines(std::size_t expected_count,
                                                             std::size_t actual_count,
                                                             const LinesHold& hold);

/// Beyond this many pairs of lines in the middle, the alignment gives up minimality.
inline constexpr std::size_t kMaxAlignedCells = std::size_t{1} << 22;

}  // namespace suite
