#include "runner/reporting/formats/report_writer.hpp"

namespace runner {

void ReportWriter::write_plain(std::string_view text) { sink_->write(text); }

void ReportWriter::flush() { sink_->flush(); }

void ReportWriter::write_colored(std::string_view word, Color color) {
  if (!use_color_ || !sink_->is_terminal()) {
    write_plain(word);
    return;
  }
  // The reset follows even when the terminal could not take the colour.
  sink_->set_foreground(static_cast<int>(color));
  sink_->write(word);
  sink_->reset();
}

}  // namespace runner
