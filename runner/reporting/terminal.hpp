#pragma once

#include <memory>

#include "runner/cli/environment.hpp"
#include "runner/core/records.hpp"
#include "runner/reporting/output_sink.hpp"

namespace runner {

/// Chooses how standard output (`fd`) is driven: a terminal description named by TERM (or the
/// fixed mintty description), else a raw stream.
std::unique_ptr<OutputSink> choose_sink(const EnvLookup& env, int fd = 1);

/// Standard output (`fd`) as a raw stream, for reports that never colour: without colour every
/// kind of sink receives the same bytes, so the terminal description need not be read.
std::unique_ptr<OutputSink> raw_sink(int fd = 1);

/// Whether standard output is an interactive terminal.
bool stdout_is_terminal();

/// The colour rule: always, never, or (auto) when capture is on and stdout is a terminal.
bool color_enabled(ColorMode mode, bool no_capture, bool stdout_is_tty);

}  // namespace runner
