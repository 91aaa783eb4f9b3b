#pragma once

#include <memory>
#include <string>

#include "runner/core/environment.hpp"
#include "runner/core/records.hpp"
#include "runner/reporting/output_sink.hpp"

namespace runner {

/// What a failed write of a report to standard output says.
inline constexpr const char* kStdoutWriteContext = "failed to write to standard output";

/// Chooses how standard output (`fd`) is driven: a terminal description named by TERM (or the
/// fixed mintty description), else a raw stream.
std::unique_ptr<OutputSink> choose_sink(const EnvLookup& env, int fd = 1);

/// Standard output (`fd`) as a raw stream, for reports that never colour: without colour every
/// kind of sink receives the same bytes, so the terminal description need not be read. A failed
/// write throws `IoError` with `write_context`, which names the descriptor's file.
std::unique_ptr<OutputSink> raw_sink(int fd = 1, std::string write_context = kStdoutWriteContext);

/// Whether standard output is an interactive terminal.
bool stdout_is_terminal();

/// The colour rule: always, never, or (auto) what the environment's colour conventions say, read
/// through `env` (NO_COLOR turns colour off; else CLICOLOR_FORCE or FORCE_COLOR turn it on; else
/// CLICOLOR=0 or TERM=dumb turn it off), else on when capture is on and stdout is a terminal.
bool color_enabled(ColorMode mode, bool no_capture, bool stdout_is_tty, const EnvLookup& env);

}  // namespace runner
