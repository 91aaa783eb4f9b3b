#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace suite {

/// What a check that does not hold shows: `shown` goes to standard error just before the
/// failure report it explains (a diff, or nothing), `failure` is the message the case stops with.
struct FailureExplanation {
  std::string shown;
  std::string failure;
};

/// Makes the explanation of a check that does not hold; called only when the case stops, so
/// that a check that holds computes no diff.
using Explain = std::function<FailureExplanation()>;

/// The failure text of an equality check: the assertion line with an optional message, then
/// the left and right values on their own lines, colons aligned.
std::string equality_failure_text(std::string_view left, std::string_view right,
                                  std::optional<std::string_view> message = std::nullopt);

/// The line a failure ends with when the output it quotes was cut at the output limit: `kept`
/// bytes were kept, `dropped` more were not.
std::string cut_output_note(std::size_t kept, std::size_t dropped);

}  // namespace suite
