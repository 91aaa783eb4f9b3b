#pragma once

namespace runner {

/// The process status of a run in which every selected case passed, or of help and listings.
inline constexpr int kSuccessStatus = 0;
/// The process status of everything else: a failed case, a rejected command line, a malformed
/// setting, an I/O error on the report or the log.
inline constexpr int kFailureStatus = 101;

}  // namespace runner
