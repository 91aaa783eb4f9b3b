/*
 * Builds the wording of failed checks as plain strings, printing nothing itself.
 */
#include "suite/golden_files/check_texts.hpp"

namespace suite {

std::string equality_failure_text(std::string_view left, std::string_view right,
                                  std::optional<std::string_view> message) {
  std::string text = "assertion `left == right` failed";
  // An empty message still adds ": "; only an absent one adds nothing.
  if (message) text.append(": ").append(*message);
  text.append("\n  left: ").append(left).append("\n right: ").append(right);
  return text;
}

std::string cut_output_note(std::size_t kept, std::size_t dropped) {
  // The leading newline lets the note be appended straight to a failure text.
  return "\nnote: the output was cut at " + std::to_string(kept) +
         " bytes (TARV_TOOL_OUTPUT_LIMIT); " + std::to_string(dropped) +
         " more bytes were not kept";
}

}  // namespace suite
