#pragma once

// clang 14 with libstdc++ 12 has no std::source_location, so the runner carries its own small
// location type; paths are relative to the project because the build maps the source prefix away.
#if !defined(__clang__)
#include <source_location>
#endif

#include <cstdint>

namespace runner {

/// File, line and column of a place in the source, captured at the call site by `current()`.
struct SourceLocation {
  const char* file = "";
  std::uint32_t line = 0;
  std::uint32_t column = 0;

#if defined(__clang__)
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          std::uint32_t line = __builtin_LINE(),
                                          std::uint32_t column = __builtin_COLUMN()) noexcept {
    return {file, line, column};
  }
#else
  static constexpr SourceLocation current(
      std::source_location here = std::source_location::current()) noexcept {
    return {here.file_name(), here.line(), here.column()};
  }
#endif
};

}  // namespace runner
