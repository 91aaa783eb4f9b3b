/*
 * Pairs the common head first, then the middle, then the common tail, all into one list, so the
 * pairs ascend on both sides. A middle small enough goes through a table of suffix lengths; a
 * larger one is compared index by index.
 */
#include "suite/transcripts/line_alignment.hpp"

#include <algorithm>
#include <cstdint>

namespace suite {
namespace {

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

/// The longest common subsequence of the middles [e0, e1) and [a0, a1), by the classic table of
/// suffix lengths, appended to `pairs` in order. Each pair of lines is weighed once.
void align_middle(std::size_t e0, std::size_t e1, std::size_t a0, std::size_t a1,
                  const LinesHold& hold, Pairs& pairs) {
  const std::size_t rows = e1 - e0;
  const std::size_t columns = a1 - a0;
  const std::size_t width = columns + 1;
  std::vector<std::uint32_t> longest((rows + 1) * width, 0);
  std::vector<bool> holds(rows * columns);
  for (std::size_t i = rows; i-- > 0;) {
    for (std::size_t j = columns; j-- > 0;) {
      const bool pair = hold(e0 + i, a0 + j);
      holds[i * columns + j] = pair;
      // A pair that holds can be taken at once, even if `hold` is not plain equality: pairing both
      // lines elsewhere would cross, so at most one other pair is lost for it.
      longest[i * width + j] =
          pair ? longest[(i + 1) * width + j + 1] + 1
               : std::max(longest[(i + 1) * width + j], longest[i * width + j + 1]);
    }
  }
  for (std::size_t i = 0, j = 0; i < rows && j < columns;) {
    if (holds[i * columns + j]) {
      pairs.emplace_back(e0 + i, a0 + j);
      ++i;
      ++j;
    } else if (longest[(i + 1) * width + j] >= longest[i * width + j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
}

}  // namespace

Pairs align_lines(std::size_t expected_count, std::size_t actual_count, const LinesHold& hold) {
  Pairs pairs;
  std::size_t head = 0;
  while (head < expected_count && head < actual_count && hold(head, head)) {
    pairs.emplace_back(head, head);
    ++head;
  }
  std::size_t tail = 0;
  // `head + tail` stays below both counts so that no line is paired twice: 2 expected and 3 actual
  // lines that all hold give head 2, tail 0.
  while (head + tail < expected_count && head + tail < actual_count &&
         hold(expected_count - 1 - tail, actual_count - 1 - tail)) {
    ++tail;
  }
  const std::size_t expected_end = expected_count - tail;
  const std::size_t actual_end = actual_count - tail;
  const std::size_t cells = (expected_end - head) * (actual_end - head);
  if (cells <= kMaxAlignedCells) {
    align_middle(head, expected_end, head, actual_end, hold, pairs);
  } else {
    for (std::size_t at = head; at < expected_end && at < actual_end; ++at) {
      if (hold(at, at)) pairs.emplace_back(at, at);
    }
  }
  // Counting down restores ascending order: counts 5 and 6 with a tail of 2 give (3, 4), then (4,
  // 5).
  for (std::size_t back = tail; back > 0; --back) {
    pairs.emplace_back(expected_count - back, actual_count - back);
  }
  return pairs;
}

}  // namespace suite
