/*
 * Cuts a text at its line feeds into views of the caller's bytes, which must outlive them.
 */
#include "suite/transcripts/text_lines.hpp"

namespace suite {

TextLines text_lines(std::string_view text) {
  TextLines split;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      split.lines.push_back(text.substr(start));
      split.ends_with_newline = false;
      break;
    }
    split.lines.push_back(text.substr(start, feed - start));
    // After a final feed this equals the size, so "a\n" gives one line, not two.
    start = feed + 1;
  }
  return split;
}

}  // namespace suite
