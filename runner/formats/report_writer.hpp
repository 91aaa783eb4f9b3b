#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "runner/output_sink.hpp"

namespace runner {

/// The two ways the human formats put text on their sink; every piece is flushed at once so
/// each line shows as soon as its outcome arrives.
class ReportWriter {
 public:
  ReportWriter(std::unique_ptr<OutputSink> sink, bool use_color)
      : sink_(std::move(sink)), use_color_(use_color) {}

  /// Writes `text` and flushes.
  void write_plain(std::string_view text);
  /// Writes `word` in `color` when colour is on and the sink is a terminal, else plainly.
  void write_colored(std::string_view word, Color color);

  bool use_color() const { return use_color_; }

 private:
  std::unique_ptr<OutputSink> sink_;
  bool use_color_;
};

}  // namespace runner
