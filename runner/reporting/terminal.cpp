#include "runner/reporting/terminal.hpp"

#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

#include "runner/core/file_descriptor.hpp"
#include "runner/reporting/terminal_description.hpp"

namespace runner {
namespace {

/// Standard output (or a report's own file) as a plain byte stream. Bytes wait until the next
/// flush, so that one report step (a result line with its colours, say) reaches the descriptor
/// in a single write: with thousands of cases, one system call and one reader wake-up per step
/// instead of per piece.
class RawSink : public OutputSink {
 public:
  RawSink(int fd, std::string write_context) : fd_(fd), write_context_(std::move(write_context)) {}

  void write(std::string_view bytes) override { pending_ += bytes; }
  void flush() override {
    // Cleared first: after a failed write the run ends, and nothing is retried.
    const std::string bytes = std::move(pending_);
    pending_.clear();
    write_all(fd_, bytes, write_context_);
  }
  bool is_terminal() const override { return false; }
  bool set_foreground(int) override { return false; }
  void reset() override {}

 private:
  int fd_;
  std::string write_context_;
  std::string pending_;
};

/// A terminal driven by the sequences of its description.
class DescriptionSink : public RawSink {
 public:
  DescriptionSink(int fd, TerminalDescription description)
      : RawSink(fd, kStdoutWriteContext), description_(std::move(description)) {}

  bool is_terminal() const override { return true; }

  bool set_foreground(int index) override {
    const int colors = description_.colors;
    if (index >= 8 && index <= 15 && index >= colors) index -= 8;
    if (index < 0 || index >= colors || index > 15) return false;
    write(description_.foreground[static_cast<std::size_t>(index)]);
    return true;
  }

  void reset() override { write(description_.reset); }

 private:
  TerminalDescription description_;
};

}  // namespace

std::unique_ptr<OutputSink> choose_sink(const EnvLookup& env, int fd) {
  const std::optional<std::string> term = env("TERM");
  if (term) {
    if (auto description = load_terminal_description(*term, fd)) {
      return std::make_unique<DescriptionSink>(fd, std::move(*description));
    }
    if (env("MSYSCON") == "mintty.exe") {
      return std::make_unique<DescriptionSink>(fd, mintty_description());
    }
  }
  // No console to fall back on here: without a description the bytes go out uncoloured.
  return raw_sink(fd);
}

std::unique_ptr<OutputSink> raw_sink(int fd, std::string write_context) {
  return std::make_unique<RawSink>(fd, std::move(write_context));
}

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool color_enabled(ColorMode mode, bool no_capture, bool stdout_is_tty, const EnvLookup& env) {
  switch (mode) {
    case ColorMode::Always:
      return true;
    case ColorMode::Never:
      return false;
    case ColorMode::Auto:
      break;
  }
  if (const std::optional<std::string> no_color = env("NO_COLOR"); no_color && !no_color->empty()) {
    return false;
  }
  if (const std::optional<std::string> force = env("CLICOLOR_FORCE");
      force && !force->empty() && *force != "0") {
    return true;
  }
  if (const std::optional<std::string> force = env("FORCE_COLOR"); force && !force->empty()) {
    return true;
  }
  if (env("CLICOLOR") == "0" || env("TERM") == "dumb") return false;
  return !no_capture && stdout_is_tty;
}

}  // namespace runner
