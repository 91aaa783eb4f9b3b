// Placeholder until the capture-aware failure report lands: writes to standard error.
#include "runner/failure.hpp"

#include <cstdio>

namespace runner {

void write_failure_report(std::string_view message, const SourceLocation& where) {
  std::fprintf(stderr, "\nthread '<unnamed>' panicked at %s:%u:%u:\n%.*s\n", where.file,
               where.line, where.column, static_cast<int>(message.size()), message.data());
}

void fail(std::string message, SourceLocation where) {
  write_failure_report(message, where);
  throw FailureStop(std::move(message), where);
}

}  // namespace runner
