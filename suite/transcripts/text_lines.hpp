#pragma once

#include <string_view>
#include <vector>

namespace suite {

/// A text cut at its line feeds.
struct TextLines {
  std::vector<std::string_view> lines;  ///< without their line feeds
  bool ends_with_newline = true;        ///< false when the last line has none
};

/// The lines of `text`. An empty text has none, and counts as one that ends with a line feed.
TextLines text_lines(std::string_view text);

}  // namespace suite
