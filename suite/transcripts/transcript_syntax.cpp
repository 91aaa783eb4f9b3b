/*
 * Recognises status and command lines by their marks alone, once the indent is removed.
 */
#include "suite/transcripts/transcript_syntax.hpp"

namespace suite::transcript_syntax {

bool has_status_shape(std::string_view text) {
  // Three characters is the shortest status, so "[]" fails and "[0]" passes.
  if (text.size() < 3 || text.front() != '[' || text.back() != ']') return false;
  for (const char c : text.substr(1, text.size() - 2)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool has_command_shape(std::string_view text) {
  return text.starts_with(kCommand) || text.starts_with(kContinuation);
}

}  // namespace suite::transcript_syntax
