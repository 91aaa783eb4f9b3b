#pragma once

#include <memory>
#include <string_view>

namespace runner {

/// Standard output as the reports see it: a terminal that can take a colour, or a raw stream.
/// Every operation throws `IoError` when the underlying write fails.
class OutputSink {
 public:
  virtual ~OutputSink() = default;

  /// Queues bytes for the next flush.
  virtual void write(std::string_view bytes) = 0;
  /// Writes everything queued, in one piece where the system takes it, retrying interrupted
  /// writes.
  virtual void flush() = 0;
  /// True for the terminal kinds, which implement the two colour operations.
  virtual bool is_terminal() const = 0;
  /// Sets the foreground to a palette index (0-15); answers whether anything was emitted.
  virtual bool set_foreground(int index) = 0;
  /// Resets the attributes.
  virtual void reset() = 0;
};

/// Palette indexes the reports use.
enum class Color { Red = 1, Green = 2, Yellow = 3, Cyan = 6 };

}  // namespace runner
