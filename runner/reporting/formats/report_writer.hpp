#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "runner/reporting/output_sink.hpp"

namespace runner {

/// The two ways the human formats put text on their sink. Each report step ends with `flush`, so
/// each line shows as soon as its outcome arrives, in one write.
class ReportWriter {
 public:
  ReportWriter(std::unique_ptr<OutputSink> sink, bool use_color)
      : sink_(std::move(sink)), use_color_(use_color) {}

  /// Writes `text`.
  void write_plain(std::string_view text);
  /// Sends everything written so far; every report step ends with it.
  void flush();
  /// Writes `word` in `color` when colour is on and the sink is a terminal, else plainly.
  void write_colored(std::string_view word, Color color);

  bool use_color() const { return use_color_; }

 private:
  std::unique_ptr<OutputSink> sink_;
  bool use_color_;
};

}  // namespace runner
